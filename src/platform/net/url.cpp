#include <curl/curl.h>

#include <memory>

#include "platform/net/curl_global.h"
#include "platform/net/url_session.h"

namespace net {

namespace {

struct URLHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// curl lets through bytes that RFC 3986 never allows in a URL, such as "{",
// "|" or any non-ASCII byte; a strict parser takes none of them.
bool hasOnlyURLCharacters(std::string_view text) {
    constexpr std::string_view allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
            i += 2;
        } else if (allowed.find(text[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isLoadableScheme(const char* scheme) {
    const std::string_view text(scheme);
    return text == "http" || text == "https";
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    ensureCurlInitialised();
    if (!hasOnlyURLCharacters(text)) return std::nullopt;
    const std::string terminated(text);

    const std::unique_ptr<CURLU, URLHandleFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* rawScheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &rawScheme, 0) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, CurlTextFree> scheme(rawScheme);
    if (!isLoadableScheme(scheme.get())) return std::nullopt;
    return URL(terminated);
}

}  // namespace net
