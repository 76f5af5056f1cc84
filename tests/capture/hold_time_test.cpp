#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>

#include "capture/hold_time.h"

namespace {

struct HoldCase {
    std::optional<const char*> text;
    double seconds;
};

class HoldTime : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldTime, ReadsOnlyWholeCLocaleNumbers) {
    const auto& c = GetParam();
    const auto text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(capture::holdTime(text), c.seconds) << c.text.value_or("(absent)");
}

INSTANTIATE_TEST_SUITE_P(Values, HoldTime,
                         ::testing::Values(HoldCase{std::nullopt, 6.0}, HoldCase{"", 6.0}, HoldCase{"2.5", 2.5},
                                           HoldCase{"1e1", 10.0}, HoldCase{"+3", 3.0}, HoldCase{" 3", 6.0},
                                           HoldCase{"\t3", 6.0}, HoldCase{"\n3", 6.0}, HoldCase{"3 ", 6.0},
                                           HoldCase{"3\n", 6.0}, HoldCase{"3s", 6.0}, HoldCase{"2,5", 6.0},
                                           HoldCase{"0", 0.0}, HoldCase{"-1", -1.0}, HoldCase{"0x10", 16.0},
                                           HoldCase{".5", 0.5}, HoldCase{"abc", 6.0}, HoldCase{"1e999", 6.0},
                                           HoldCase{"-1e999", 6.0}, HoldCase{"1e-999", 6.0}),
                         [](const auto& info) { return "text" + std::to_string(info.index); });

TEST(HoldTimeLocale, ADecimalCommaLocaleChangesNothing) {
    // Any installed locale with a decimal comma; skip where none is.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            switched = true;
            break;
        }
    }
    if (!switched) GTEST_SKIP() << "no other locale installed";
    EXPECT_EQ(capture::holdTime("2.5"), 2.5);
    EXPECT_EQ(capture::holdTime("2,5"), 6.0);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(HoldTimeSpecial, InfinityAndNaNPassUnchanged) {
    EXPECT_TRUE(std::isinf(capture::holdTime("inf")));
    EXPECT_TRUE(std::isnan(capture::holdTime("nan")));
}

}  // namespace
