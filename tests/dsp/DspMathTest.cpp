#include "dsp/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>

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

// The bitwise choice returns exactly the chosen value, whatever it holds: signed zeros, infinities, NaN payloads.
TEST (DspMath, SelectBitsReturnsTheChosenValueBitForBit)
{
    const auto bits = [] (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };
    const float values[] { 0.0f, -0.0f, 1.0f, -3.5e-39f, INFINITY, -INFINITY, std::nanf ("7"), -std::nanf ("1"), 3.4e38f };
    for (const float a : values)
        for (const float b : values)
        {
            EXPECT_EQ (bits (selectBits (true, a, b)), bits (a));
            EXPECT_EQ (bits (selectBits (false, a, b)), bits (b));
        }
}
