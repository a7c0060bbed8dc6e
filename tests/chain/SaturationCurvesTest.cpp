#include "chain/SaturationCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// The curves as their formulas give them, in double precision.
double preSaturation (double x)
{
    const double y = x > 0.0 ? x : 1.3 * x;
    return std::tanh (y + 0.15 * y * y);
}

double hardRock (double x)
{
    if (x >= 0.0)
    {
        const double s = std::tanh (x);
        return std::min (1.0, s + 0.06 * s * s);
    }
    const double s = 0.94 * std::tanh (0.8 * x);
    return std::max (-1.0, s - 0.06 * s * s);
}

double moderno (double x)
{
    const double t = 1.7 * std::tanh (1.15 * x);
    if (t > 1.0)
        return 14.0 / 15.0;
    if (t < -1.0)
        return -14.0 / 15.0;
    return std::clamp (1.4 * (t - t * t * t / 3.0), -1.0, 1.0);
}

struct Curve
{
    const char* name;
    void (*apply) (float*, size_t) noexcept;
    std::function<double (double)> formula;
};
const Curve curves[] { { "pre-saturation", tavone::chain::applyPreSaturationCurve, preSaturation },
                       { "Hard Rock", tavone::chain::applyHardRockCurve, hardRock },
                       { "Moderno", tavone::chain::applyModernoCurve, moderno } };
} // namespace

// Each curve over a block, against its formula: steeper below zero and with even harmonics before the tanh
// (pre-saturation), asymmetric and flat at +1 (Hard Rock), a driven tanh into a cubic, flat at +-14/15 beyond
// |t| = 1 (Moderno). Within a few single-precision steps everywhere, the same value at every position of a block.
TEST (SaturationCurves, EachCurveFollowsItsFormula)
{
    std::vector<float> inputs;
    for (int i = -400; i <= 400; ++i)
        inputs.push_back (static_cast<float> (i) / 100.0f);   // -4 to 4

    for (const auto& curve : curves)
    {
        auto block = inputs;
        curve.apply (block.data(), block.size());
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_NEAR (block[i], curve.formula (inputs[i]), 4.0e-7) << curve.name << " at " << inputs[i];

        // The same input at another place in a block (the vectorised loop's body and its tail) gives the same value.
        std::vector<float> shifted (inputs.size() + 3, 0.0f);
        std::copy (inputs.begin(), inputs.end(), shifted.begin() + 3);
        curve.apply (shifted.data(), shifted.size());
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ (shifted[i + 3], block[i]) << curve.name << " at " << inputs[i];
    }
}

// A long block takes shortcuts where a run of samples stays within one of the tanh's ranges: quiet runs, loud runs
// of either sign, runs that cross from one range to the other at every position and runs with values no signal
// should carry; every sample comes out as it does on its own (a block of one sample takes no shortcut, and runs
// in the build for the narrower vectors where the processor has wider ones).
TEST (SaturationCurves, ABlockGivesEverySampleItsOwnValue)
{
    std::vector<float> block;
    // One sample at the polynomial's end among samples just below it, at each of 32 places in turn.
    const float end = 0.9f, justBelow = std::nextafter (end, 0.0f);
    for (int odd = 0; odd < 32; ++odd)
        for (int i = 0; i < 32; ++i)
            block.push_back (i == odd ? end : justBelow);

    const auto run = [&block] (int length, auto valueAt)
    {
        for (int i = 0; i < length; ++i)
            block.push_back (valueAt (i));
    };
    run (37, [] (int i) { return 0.02f * static_cast<float> (i - 18); });                 // quiet, both signs
    run (37, [] (int i) { return 2.0f + 0.1f * static_cast<float> (i); });                // loud, positive
    run (37, [] (int i) { return -1.5f - 0.2f * static_cast<float> (i); });               // loud, negative
    run (500, [] (int i) { return 1.3f * std::sin (0.07f * static_cast<float> (i)); });   // in and out of both ranges
    run (37, [] (int i) { return 7.0f + 0.1f * static_cast<float> (i); });                // into saturation
    run (37, [] (int i) { return 1.0e-40f * static_cast<float> (i % 3 - 1); });           // subnormal
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    run (37, [=] (int i) { return i % 5 == 0 ? nan : (i % 5 == 1 ? -inf : (i % 5 == 2 ? inf : 0.1f)); });

    const auto bitsOf = [] (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };

    for (const auto& curve : curves)
    {
        auto whole = block;
        curve.apply (whole.data(), whole.size());
        for (size_t i = 0; i < block.size(); ++i)
        {
            float alone = block[i];
            curve.apply (&alone, 1);
            if (std::isnan (alone))
                EXPECT_TRUE (std::isnan (whole[i])) << curve.name << " at " << block[i];
            else
                EXPECT_EQ (bitsOf (whole[i]), bitsOf (alone)) << curve.name << " at " << block[i];
        }
    }
}
