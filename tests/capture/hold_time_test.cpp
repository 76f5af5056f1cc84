#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "capture/hold_time.h"

namespace {

struct HoldCase {
    const char* name;
    std::optional<const char*> text;
    // No text in the table spells 6, so an expected 6.0 always means the fallback.
    double seconds;
};

class HoldTime : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldTime, ReadsOnlyTextsThatAreAllOneCLocaleNumber) {
    const auto& c = GetParam();
    const auto text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    // Exact comparison works because values such as 2.5, 0.5 and 16 have exact binary forms.
    EXPECT_EQ(capture::holdTime(text), c.seconds) << c.text.value_or("(absent)");
}

// Space on either side rejects the text, although strtod would skip it in front. Out of range in
// either direction also gives 6, not infinity or zero, while "0" and "-1" are numbers and come
// back as they are.
INSTANTIATE_TEST_SUITE_P(Values, HoldTime,
                         ::testing::Values(HoldCase{"absent", std::nullopt, 6.0}, HoldCase{"empty", "", 6.0},
                                           HoldCase{"decimal", "2.5", 2.5}, HoldCase{"exponent", "1e1", 10.0},
                                           HoldCase{"plusSign", "+3", 3.0}, HoldCase{"spaceBefore", " 3", 6.0},
                                           HoldCase{"tabBefore", "\t3", 6.0}, HoldCase{"newlineBefore", "\n3", 6.0},
                                           HoldCase{"spaceAfter", "3 ", 6.0}, HoldCase{"newlineAfter", "3\n", 6.0},
                                           HoldCase{"unitSuffix", "3s", 6.0}, HoldCase{"decimalComma", "2,5", 6.0},
                                           HoldCase{"zero", "0", 0.0}, HoldCase{"negative", "-1", -1.0},
                                           HoldCase{"hexFloat", "0x10", 16.0}, HoldCase{"leadingPoint", ".5", 0.5},
                                           HoldCase{"notANumber", "abc", 6.0}, HoldCase{"overflow", "1e999", 6.0},
                                           HoldCase{"negativeOverflow", "-1e999", 6.0},
                                           HoldCase{"underflow", "1e-999", 6.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switches the process to a locale whose decimal separator is a comma: an
// installed one, else the one the build made; puts the previous one back.
class CommaLocale {
public:
    CommaLocale() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved_ = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
            if (switchTo(name)) return;
        }
        setenv("LOCPATH", MASKWELL_COMMA_LOCALES, 1);
        switchTo("de_DE.UTF-8");
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    bool switchTo(const char* name) {
        active_ = std::setlocale(LC_ALL, name) != nullptr && std::string_view(std::localeconv()->decimal_point) == ",";
        return active_;
    }

    std::string saved_;
    bool active_ = false;
};

TEST(HoldTimeLocale, ADecimalCommaLocaleChangesNothing) {
    const CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no locale with a decimal comma, installed or in " MASKWELL_COMMA_LOCALES;
    EXPECT_EQ(capture::holdTime("2.5"), 2.5);
    EXPECT_EQ(capture::holdTime("2,5"), 6.0);
}

// Unlike "1e999", these are spelled-out values and not overflows, so callers have to expect them.
// NaN is unequal to itself, hence isnan.
TEST(HoldTimeSpecial, InfinityAndNaNPassUnchanged) {
    EXPECT_TRUE(std::isinf(capture::holdTime("inf")));
    EXPECT_TRUE(std::isnan(capture::holdTime("nan")));
}

}  // namespace
