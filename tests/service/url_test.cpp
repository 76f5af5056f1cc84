#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/url_session.h"

namespace {

struct URLCase {
    std::string text;
    bool valid;
};

void PrintTo(const URLCase& value, std::ostream* out) {
    *out << testing::PrintToString(value.text);
}


class URLFromString : public testing::TestWithParam<URLCase> {};

TEST_P(URLFromString, TakesOnlyWellFormedHTTPAddresses) {
    const auto& [text, valid] = GetParam();
    const auto url = net::URL::fromString(text);
    ASSERT_EQ(url.has_value(), valid) << text;
    if (url) {
        EXPECT_EQ(url->text(), text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, URLFromString,
    testing::Values(URLCase{"http://127.0.0.1:3036/tray/status", true},
                    URLCase{"http://127.0.0.1:3036/health", true},
                    URLCase{"http://127.0.0.1:3036/tray/credential-probe/stop", true},
                    URLCase{"https://127.0.0.1:3036/tray/status?fresh=1", true},
                    URLCase{"http://127.0.0.1:3036", true},
                    URLCase{"http://127.0.0.1:3036/tray/sta%20tus", true},
                    URLCase{"", false},
                    URLCase{"/tray/status", false},
                    URLCase{"http://127.0.0.1:3036/tray/sta tus", false},
                    URLCase{"http://127.0.0.1:3036/tray/status\x01", false},
                    URLCase{"http://127.0.0.1:3036/tray/status\n", false},
                    URLCase{"http://127.0.0.1:3036/tray/\x7fstatus", false},
                    URLCase{std::string("http://127.0.0.1:3036/tray/") + '\0' + "status", false},
                    URLCase{"http://127.0.0.1:3036/tray/{status}", false},
                    URLCase{"http://127.0.0.1:3036/tray/st\xC3\xA4tus", false},
                    URLCase{"http://127.0.0.1:3036/tray/status%2", false},
                    URLCase{"http://127.0.0.1:3036/tray/status%zz", false},
                    URLCase{"http://127.0.0.1:99999/tray/status", false},
                    URLCase{"http://", false},
                    URLCase{"ftp://127.0.0.1:3036/tray/status", false},
                    URLCase{"file:///etc/passwd", false}));

struct ReferenceCase {
    std::string reference;
    std::optional<std::string> resolved;  // absent: no URL
};

void PrintTo(const ReferenceCase& value, std::ostream* out) {
    *out << testing::PrintToString(value.reference);
}

class URLResolve : public testing::TestWithParam<ReferenceCase> {};

TEST_P(URLResolve, ResolvesAgainstTheRequestsURL) {
    const auto& [reference, resolved] = GetParam();
    const auto base = net::URL::fromString("http://127.0.0.1:3036/tray/status?fresh=1");
    ASSERT_TRUE(base);
    const auto url = base->resolve(reference);
    ASSERT_EQ(url.has_value(), resolved.has_value());
    if (url) {
        EXPECT_EQ(url->text(), *resolved);
    }
}

INSTANTIATE_TEST_SUITE_P(
    References, URLResolve,
    testing::Values(ReferenceCase{"http://127.0.0.1:3036/health", "http://127.0.0.1:3036/health"},
                    ReferenceCase{"HTTP://127.0.0.1:4000/x", "HTTP://127.0.0.1:4000/x"},
                    ReferenceCase{"//127.0.0.1:4000/x", "http://127.0.0.1:4000/x"},
                    ReferenceCase{"/moved", "http://127.0.0.1:3036/moved"},
                    ReferenceCase{"moved", "http://127.0.0.1:3036/tray/moved"},
                    ReferenceCase{"../moved?a=1", "http://127.0.0.1:3036/moved?a=1"},
                    ReferenceCase{"./a/./b/../c", "http://127.0.0.1:3036/tray/a/c"},
                    ReferenceCase{"/../../up", "http://127.0.0.1:3036/up"},
                    ReferenceCase{"?other", "http://127.0.0.1:3036/tray/status?other"},
                    ReferenceCase{"", "http://127.0.0.1:3036/tray/status?fresh=1"},
                    ReferenceCase{"#part", "http://127.0.0.1:3036/tray/status?fresh=1#part"},
                    ReferenceCase{"/sp ace", std::nullopt},
                    ReferenceCase{"ftp://127.0.0.1/x", std::nullopt},
                    ReferenceCase{"http://user@127.0.0.1:3036/x", std::nullopt}));

}  // namespace
