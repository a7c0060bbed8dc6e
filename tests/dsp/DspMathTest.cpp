#include "dsp/DspMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace tavone::dsp;

TEST (DspMath, DecibelConversionsFloorAtMinus100)
{
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-120.0f), 0.0f);
    EXPECT_FLOAT_EQ (decibelsToGain (-6.0f), std::pow (10.0f, -0.3f));
    EXPECT_EQ (gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (1.0e-7f), -100.0f);
    EXPECT_FLOAT_EQ (gainToDecibels (0.5f), 20.0f * std::log10 (0.5f));
}

TEST (DspMath, OnePoleCoefficientCoversOneTimeConstant)
{
    EXPECT_FLOAT_EQ (onePoleCoefficient (0.1f, 44100.0f), 1.0f - std::exp (-1.0f / 4410.0f));
}

TEST (DspMath, FastTanhIsWithinOneUlpOfTheExactValue)
{
    // Every 997th float from 0 to 12 and its negative, which covers the tiny ones near zero too.
    const auto bitsOf = [] (float x) { std::uint32_t b; std::memcpy (&b, &x, 4); return b; };
    const auto fromBits = [] (std::uint32_t b) { float x; std::memcpy (&x, &b, 4); return x; };
    const auto ulpsApart = [&] (float a, float b)
    {
        const auto ordered = [&] (float x) { const auto v = static_cast<std::int64_t> (bitsOf (std::fabs (x))); return x < 0.0f ? -v : v; };
        return std::llabs (ordered (a) - ordered (b));
    };

    long long worst = 0;
    for (std::uint32_t b = 0; b < bitsOf (12.0f); b += 997)
        for (const float x : { fromBits (b), -fromBits (b) })
            worst = std::max (worst, ulpsApart (fastTanh (x), static_cast<float> (std::tanh (static_cast<double> (x)))));

    EXPECT_LE (worst, 1);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (50.0f), 1.0f);
    EXPECT_EQ (fastTanh (-1.0e30f), -1.0f);
}
