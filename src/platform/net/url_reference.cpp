/*
 * Turns a reference found in a page or a redirect into a full URL, measured against the URL it was
 * found in. resolve() decides how much of its own URL to keep, helped by hasScheme() and
 * withoutDotSegments(). Every branch ends in fromString(), so a result that does not parse comes
 * back as nullopt.
 */
#include <algorithm>
#include <cctype>

#include "platform/net/url.h"

namespace net {

namespace {

// Every character before the first colon must fit a scheme, so "a/b:c" stays a relative path: the
// slash rules it out.
bool hasScheme(std::string_view reference) {
    const std::size_t colon = reference.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(reference[0]))) {
        return false;
    }
    for (const char c : reference.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// "." and ".." segments taken out, as a reference's path is resolved.
std::string withoutDotSegments(std::string_view path) {
    std::string output;
    // "/a/b/../c" moves "/a" and "/b" to the output; "/../c" then becomes "/c" and takes "/b" back
    // off, which leaves "/a/c".
    while (!path.empty()) {
        if (path.substr(0, 3) == "../") {
            path.remove_prefix(3);
        } else if (path.substr(0, 2) == "./" || path.substr(0, 3) == "/./") {
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.substr(0, 4) == "/../" || path == "/..") {
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            // The search starts at 1, past the segment's own leading slash, so each pass takes at
            // least one character and the loop ends.
            const std::size_t next = path.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? path.size() : next;
            output.append(path.substr(0, length));
            path.remove_prefix(length);
        }
    }
    return output;
}

}  // namespace

std::optional<URL> URL::resolve(std::string_view reference) const {
    if (hasScheme(reference)) return fromString(reference);
    if (reference.substr(0, 2) == "//") return fromString(scheme_ + ":" + std::string(reference));

    const std::size_t fragment = std::min(reference.find('#'), reference.size());
    // A "?" after the "#" belongs to the fragment: "a#b?c" has the path "a" and no query.
    const std::size_t query = std::min(reference.find('?'), fragment);
    const std::string_view path = reference.substr(0, query);
    const std::string_view tail = reference.substr(query);
    std::string resolved;
    if (path.empty()) {
        // "#x" keeps this URL's query, while "?q" replaces it.
        resolved = path_ + (query == fragment ? query_ : "") + std::string(tail);
    } else if (path.front() == '/') {
        resolved = withoutDotSegments(path) + std::string(tail);
    } else {
        // Merged with the directory of this URL's path.
        const std::string base = path_.empty() ? std::string("/") : path_.substr(0, path_.rfind('/') + 1);
        resolved = withoutDotSegments(base + std::string(path)) + std::string(tail);
    }
    return fromString(scheme_ + "://" + authority_ + resolved);
}

}  // namespace net
