#include "SaturationCurves.h"

#include "Tuning.h"
#include "../dsp/DspMath.h"
#include "../dsp/FastTanh.h"

namespace tavone::chain
{
namespace
{
using namespace tuning;
// The curves are written with bitwise choices only (no branches), so that the loops over oversampled blocks
// vectorise.
using dsp::selectBits;

float preSaturationCurve (float x) noexcept
{
    const float y = selectBits (x > 0.0f, x, preSatNegativeSlope * x);
    return dsp::fastTanh (y + preSatSquareAmount * y * y);
}

float hardRockCurve (float x) noexcept
{
    const bool positive = x >= 0.0f;
    const float t = dsp::fastTanh (selectBits (positive, x, hardRockNegativeDrive * x));
    const float s = selectBits (positive, t, hardRockNegativeScale * t);
    const float up = s + hardRockEvenAmount * s * s;
    const float down = s - hardRockEvenAmount * s * s;

    return selectBits (positive, selectBits (1.0f < up, 1.0f, up), selectBits (down < -1.0f, -1.0f, down));
}

float modernoCurve (float x) noexcept
{
    const float t = modernoOuterGain * dsp::fastTanh (modernoInnerGain * x);
    const float c = modernoCubicGain * (t - t * t * t / 3.0f);
    const float cubic = selectBits (c < -1.0f, -1.0f, selectBits (1.0f < c, 1.0f, c));

    return selectBits (t > 1.0f, modernoPlateau, selectBits (t < -1.0f, -modernoPlateau, cubic));
}
} // namespace

// Each curve is built for the baseline instruction set and for AVX2 where the compiler can (see
// TAVONE_WIDE_VECTOR_CLONES). (An AVX-512 build gains a little on long blocks but runs the four samples of a
// one-sample call one by one: three times the cost where hosts split their blocks finely.)
TAVONE_WIDE_VECTOR_CLONES void applyPreSaturationCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = preSaturationCurve (samples[i]);
}

TAVONE_WIDE_VECTOR_CLONES void applyHardRockCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = hardRockCurve (samples[i]);
}

TAVONE_WIDE_VECTOR_CLONES void applyModernoCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = modernoCurve (samples[i]);
}
} // namespace tavone::chain
