/*
 * Runs net::URL through two tables of cases: which texts fromString takes, and what resolve makes
 * of a reference. Each table feeds a parameterized test, which first compares whether a URL came
 * back at all and then, where one did, its exact text. The resolve test builds its base with
 * fromString, so a fault there also shows in the second suite. A new row in a table is enough for
 * a new case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/url_session.h"

namespace {

struct URLCase {
    const char* name;
    std::string text;
    // Whether fromString must give a URL; when true, its text must also equal the input.
    bool valid;
};

// GoogleTest finds this overload by argument lookup; PrintToString quotes the text and escapes
// control bytes, so a failing case stays readable.
void PrintTo(const URLCase& value, std::ostream* out) { *out << testing::PrintToString(value.text); }

class URLFromString : public testing::TestWithParam<URLCase> {};

TEST_P(URLFromString, TakesOnlyWellFormedHTTPAddresses) {
    const auto& [name, text, valid] = GetParam();
    const auto url = net::URL::fromString(text);
    ASSERT_EQ(url.has_value(), valid) << text;
    if (url) {
        // Compared byte for byte: "sta%20tus" must come back with its escape neither decoded nor
        // rewritten.
        EXPECT_EQ(url->text(), text);
    }
}

// The nulByte text is joined from pieces because a plain literal would end at the NUL when turned
// into a std::string. The last argument names each test after its case, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, URLFromString,
    testing::Values(URLCase{"status", "http://127.0.0.1:3036/tray/status", true},
                    URLCase{"health", "http://127.0.0.1:3036/health", true},
                    URLCase{"commandWithTwoSegments", "http://127.0.0.1:3036/tray/credential-probe/stop", true},
                    URLCase{"httpsWithQuery", "https://127.0.0.1:3036/tray/status?fresh=1", true},
                    URLCase{"noPath", "http://127.0.0.1:3036", true},
                    URLCase{"percentEscape", "http://127.0.0.1:3036/tray/sta%20tus", true}, URLCase{"empty", "", false},
                    URLCase{"pathOnly", "/tray/status", false},
                    URLCase{"space", "http://127.0.0.1:3036/tray/sta tus", false},
                    URLCase{"controlCharacter", "http://127.0.0.1:3036/tray/status\x01", false},
                    URLCase{"newline", "http://127.0.0.1:3036/tray/status\n", false},
                    URLCase{"delete", "http://127.0.0.1:3036/tray/\x7fstatus", false},
                    URLCase{"nulByte", std::string("http://127.0.0.1:3036/tray/") + '\0' + "status", false},
                    URLCase{"braces", "http://127.0.0.1:3036/tray/{status}", false},
                    URLCase{"nonASCII", "http://127.0.0.1:3036/tray/st\xC3\xA4tus", false},
                    URLCase{"shortEscape", "http://127.0.0.1:3036/tray/status%2", false},
                    URLCase{"badEscape", "http://127.0.0.1:3036/tray/status%zz", false},
                    URLCase{"portTooLarge", "http://127.0.0.1:99999/tray/status", false},
                    URLCase{"noHost", "http://", false}, URLCase{"ftp", "ftp://127.0.0.1:3036/tray/status", false},
                    URLCase{"file", "file:///etc/passwd", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReferenceCase {
    const char* name;
    std::string reference;
    std::optional<std::string> resolved;  // absent: no URL
};

void PrintTo(const ReferenceCase& value, std::ostream* out) { *out << testing::PrintToString(value.reference); }

class URLResolve : public testing::TestWithParam<ReferenceCase> {};

TEST_P(URLResolve, ResolvesAgainstTheRequestsURL) {
    const auto& [name, reference, resolved] = GetParam();
    // Two path segments and a query let the cases tell apart what a reference replaces: "moved"
    // drops "status" and the query, while "" keeps both.
    const auto base = net::URL::fromString("http://127.0.0.1:3036/tray/status?fresh=1");
    ASSERT_TRUE(base);
    const auto url = base->resolve(reference);
    ASSERT_EQ(url.has_value(), resolved.has_value());
    if (url) {
        EXPECT_EQ(url->text(), *resolved);
    }
}

// For "./a/./b/../c" the base's last segment goes first, giving /tray/./a/./b/../c; dropping the
// dots and letting ".." cancel "b" leaves /tray/a/c. Surplus ".." segments stop at the root, so
// "/../../up" gives /up.
INSTANTIATE_TEST_SUITE_P(
    References, URLResolve,
    testing::Values(ReferenceCase{"absolute", "http://127.0.0.1:3036/health", "http://127.0.0.1:3036/health"},
                    ReferenceCase{"upperCaseScheme", "HTTP://127.0.0.1:4000/x", "HTTP://127.0.0.1:4000/x"},
                    ReferenceCase{"schemeRelative", "//127.0.0.1:4000/x", "http://127.0.0.1:4000/x"},
                    ReferenceCase{"rootRelative", "/moved", "http://127.0.0.1:3036/moved"},
                    ReferenceCase{"relative", "moved", "http://127.0.0.1:3036/tray/moved"},
                    ReferenceCase{"parentWithQuery", "../moved?a=1", "http://127.0.0.1:3036/moved?a=1"},
                    ReferenceCase{"dotSegments", "./a/./b/../c", "http://127.0.0.1:3036/tray/a/c"},
                    ReferenceCase{"aboveTheRoot", "/../../up", "http://127.0.0.1:3036/up"},
                    ReferenceCase{"queryOnly", "?other", "http://127.0.0.1:3036/tray/status?other"},
                    ReferenceCase{"emptyReference", "", "http://127.0.0.1:3036/tray/status?fresh=1"},
                    ReferenceCase{"fragmentOnly", "#part", "http://127.0.0.1:3036/tray/status?fresh=1#part"},
                    ReferenceCase{"space", "/sp ace", std::nullopt},
                    ReferenceCase{"otherScheme", "ftp://127.0.0.1/x", std::nullopt},
                    ReferenceCase{"userInfo", "http://user@127.0.0.1:3036/x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
