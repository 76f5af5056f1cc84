// The status body parsed into a snapshot: the same object the parser's own
// builder makes, except that what nests deeper than a status needs is left out
// as it is read, and anything but an object is no snapshot.
#include <gtest/gtest.h>

#include "service/status_snapshot.h"

namespace {

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// `levels` arrays, one inside the other, around `inner`.
std::string arrays(std::size_t levels, const std::string& inner = "") {
    return repeated("[", levels) + inner + repeated("]", levels);
}

constexpr std::size_t hostileDepth = std::size_t{4} << 20;

struct SnapshotCase {
    const char* name;
    std::string body;
    // Absent: no snapshot; else the object that the body's shallow part makes.
    std::optional<std::string> expected;
};

TEST(StatusSnapshot, LeavesOutWhatNestsTooDeepAndKeepsTheRest) {
    const std::size_t inner = service::objectDepth - 1;
    const SnapshotCase cases[] = {
        {"flat", R"({"masking":false,"credential_probe_active":true})",
         R"({"masking":false,"credential_probe_active":true})"},
        {"as deep as held", R"({"masking":false,"n":)" + arrays(inner, "1") + "}",
         R"({"masking":false,"n":)" + arrays(inner, "1") + "}"},
        {"one deeper: that container goes", R"({"masking":false,"n":)" + arrays(inner + 1, "1") + "}",
         R"({"masking":false,"n":)" + arrays(inner) + "}"},
        {"a deep member goes, the rest stays",
         R"({"masking":false,"deep":)" + repeated(R"({"a":)", inner + 1) + "1" + repeated("}", inner + 1) +
             R"(,"credential_probe_active":true})",
         R"({"masking":false,"deep":)" + repeated(R"({"a":)", inner - 1) + "{}" + repeated("}", inner - 1) +
             R"(,"credential_probe_active":true})"},
        {"megabytes of brackets inside", R"({"masking":false,"n":)" + arrays(hostileDepth) + "}",
         R"({"masking":false,"n":)" + arrays(inner) + "}"},
        {"a later deep value of a key drops it", R"({"masking":false,"n":1,"n":)" + arrays(hostileDepth) + "}",
         R"({"masking":false,"n":)" + arrays(inner) + "}"},
        {"elements after a deep one stay", R"({"n":[1,)" + arrays(inner) + ",2]}",
         R"({"n":[1,)" + arrays(inner - 1) + ",2]}"},
        {"megabytes of brackets", arrays(hostileDepth), std::nullopt},
        {"an array", "[]", std::nullopt},
        {"a scalar", "true", std::nullopt},
        {"a deep object never closed", R"({"masking":false,"n":)" + repeated("[", hostileDepth), std::nullopt},
        {"a deep object, then more", R"({"masking":false,"n":)" + arrays(hostileDepth) + "} {}", std::nullopt},
        {"not UTF-8 deep inside", R"({"masking":false,"n":)" + arrays(inner + 2, "\"\xff\"") + "}", std::nullopt},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = service::parseJSONObject(c.body);
        ASSERT_EQ(snapshot.has_value(), c.expected.has_value());
        if (!c.expected) continue;
        EXPECT_EQ(nlohmann::json(*snapshot), nlohmann::json::parse(*c.expected));
    }
}

}  // namespace
