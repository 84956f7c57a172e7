#include "platform/fp_mode.h"

#include <gtest/gtest.h>

#include <cfenv>

TEST(ScriptFpMode, EntersRoundToNearestAndRestoresTheCallersEnvironment)
{
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    std::feraiseexcept(FE_INEXACT);
    {
        platform::ScriptFpMode mode;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);  // the script starts with clear flags
        volatile double zero = 0.0;
        volatile double r = 1.0 / zero;  // masked: no trap
        (void)r;
        EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    }
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));  // the script's flags do not leak out
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ScriptFpMode, RestoresOnUnwind)
{
    std::fesetround(FE_DOWNWARD);
    try {
        platform::ScriptFpMode mode;
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    std::fesetround(FE_TONEAREST);
}
