#pragma once

#include "Measure.h"

#include <complex>
#include <string_view>

// Small-signal responses of the chain's stages, computed from their designs (frequencies, gains and Q of each
// band, the pre-saturation's slopes, the output stage's offset), for tests that compare what the processor does
// with what it was designed to do.
namespace testsupport
{
inline const double outputStageGain = std::pow (10.0, -2.0 / 20.0);

// The fixed stages with every control at 0: the pre-saturation's fundamental and the two fixed bells.
inline std::complex<double> mainPath (double f, double rate)
{
    const double preSaturationFundamental = (1.0 + 1.3) / 2.0;   // slope 1 above zero, 1.3 below
    return preSaturationFundamental * svfBand (1, 60.0, 1.5, 0.1, rate, f) * svfBand (1, 3320.0, -0.7, 1.0, rate, f);
}

// The LOW boost path's 150 Hz three-pole low-pass (Butterworth: a second-order section and a first-order one).
inline std::complex<double> threePoleLowPass (double f, double rate)
{
    const auto s = warpedS (150.0, rate, f);
    return 1.0 / ((s * s + std::sqrt (2.0) * s + 1.0) * (s + 1.0));
}

// The cookbook low shelf with slope 1 (so 1/Q = sqrt 2), by the bilinear transform with a pre-warped corner.
inline std::complex<double> rbjLowShelf (double corner, double gainDb, double rate, double f)
{
    const auto s = warpedS (corner, rate, f);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double k = std::sqrt (2.0) * std::sqrt (a);
    return a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
}

// The tone section with one control at `value` and the others at 0, for a steady sine that leaves the LOW boost's
// compressor and PRESENCIA's transient detector at rest (`presenceReductionDb` is what the detector holds back).
inline std::complex<double> toneSection (std::string_view id, double value, double rate, double f, double presenceReductionDb = 0.0)
{
    constexpr double dbPerUnit = 1.5;
    if (id == "LOW" && value < 0.0)
        return rbjLowShelf (150.0, dbPerUnit * value, rate, f);
    if (id == "LOW")
        return 1.0 + std::pow (10.0, (1.4 * value + 1.0) / 20.0) * (value / 10.0) * threePoleLowPass (f, rate);
    if (id == "PRESENCIA")
        return svfBand (2, 300.0, dbPerUnit * value - (value > 0.0 ? presenceReductionDb : 0.0), 0.7071, rate, f);
    if (id == "MID")
        return svfBand (1, 300.0, dbPerUnit * value, 1.0, rate, f);
    if (id == "HIGH")
        return svfBand (1, 900.0, dbPerUnit * value, 1.0, rate, f);
    return 1.0;
}
} // namespace testsupport
