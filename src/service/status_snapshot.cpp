#include "service/status_snapshot.h"

#include <vector>

namespace service {
namespace {

using nlohmann::json;

// Builds a body's JSON object from the parser's events, as the parser's own
// builder would, except that a container that opens deeper than `objectDepth`
// is read past and never built: the member or element that held it is left
// out. A hostile body of megabytes of brackets then costs the parse nothing
// but the reading. Anything but an object at the top ends the parse at once.
class ShallowObjectBuilder {
public:
    std::optional<JSONObject> take() { return std::move(object_); }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
    bool string(json::string_t& value) { return add(std::move(value)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        if (skipped_ == 0) key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    // Where the next value goes: the open container's new element or member.
    json& slot() {
        json& container = *open_.back();
        if (container.is_array()) return container.emplace_back();
        return container[key_];
    }

    bool add(json value) {
        if (skipped_ > 0) return true;
        if (open_.empty()) return false;
        slot() = std::move(value);
        return true;
    }

    bool open(json::value_t type) {
        if (skipped_ > 0 || open_.size() == objectDepth) {
            if (skipped_ == 0 && open_.back()->is_object()) open_.back()->erase(key_);
            ++skipped_;
            return true;
        }
        if (open_.empty()) {
            if (type != json::value_t::object) return false;
            open_.push_back(&root_);
            return true;
        }
        json& opened = slot();
        opened = json(type);
        open_.push_back(&opened);
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        open_.pop_back();
        if (open_.empty()) object_ = std::move(root_.get_ref<JSONObject&>());
        return true;
    }

    json root_ = json::object();
    // The containers being filled, outermost first; each lives in the one before it.
    std::vector<json*> open_;
    json::string_t key_;
    // How deep the parser is inside a container that is read past.
    std::size_t skipped_ = 0;
    std::optional<JSONObject> object_;
};

}  // namespace

std::optional<JSONObject> parseJSONObject(std::string_view bytes) {
    ShallowObjectBuilder builder;
    if (!json::sax_parse(bytes.begin(), bytes.end(), &builder)) return std::nullopt;
    return builder.take();
}

std::optional<bool> boolValue(const std::optional<StatusSnapshot>& snapshot, std::string_view key) {
    if (!snapshot) return std::nullopt;
    const auto found = snapshot->find(key);
    if (found == snapshot->end() || !found->second.is_boolean()) return std::nullopt;
    return found->second.get<bool>();
}

}  // namespace service
