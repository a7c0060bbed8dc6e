#include "chain/SaturationCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
} // namespace

// Each curve over a block, against its formula: steeper below zero and with even harmonics before the tanh
// (pre-saturation), asymmetric and flat at +1 (Hard Rock), a driven tanh into a cubic, flat at +-14/15 beyond
// |t| = 1 (Moderno). Within a few single-precision steps everywhere, the same value at every position of a block.
TEST (SaturationCurves, EachCurveFollowsItsFormula)
{
    struct Curve
    {
        const char* name;
        void (*apply) (float*, size_t) noexcept;
        std::function<double (double)> formula;
    };
    const Curve curves[] { { "pre-saturation", tavone::chain::applyPreSaturationCurve, preSaturation },
                           { "Hard Rock", tavone::chain::applyHardRockCurve, hardRock },
                           { "Moderno", tavone::chain::applyModernoCurve, moderno } };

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
