#include <gtest/gtest.h>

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

}  // namespace
