#include "SaturationCurves.h"

#include "Tuning.h"
#include "../dsp/DspMath.h"
#include "../dsp/FastTanh.h"

namespace tavone::chain
{
namespace
{
using namespace tuning;
namespace parts = dsp::fastTanhParts;
// The curves are written with bitwise choices only (no branches), so that the loops over oversampled blocks
// vectorise.
using dsp::selectBits;

// Each curve is a tanh between a shaping of its input (the tanh's argument) and a shaping of the tanh.
struct PreSaturation
{
    static float argument (float x) noexcept
    {
        const float y = selectBits (x > 0.0f, x, preSatNegativeSlope * x);
        return y + preSatSquareAmount * y * y;
    }

    static float shape (float, float t) noexcept { return t; }
};

struct HardRock
{
    static float argument (float x) noexcept { return selectBits (x >= 0.0f, x, hardRockNegativeDrive * x); }

    static float shape (float x, float t) noexcept
    {
        const bool positive = x >= 0.0f;
        const float s = selectBits (positive, t, hardRockNegativeScale * t);
        const float up = s + hardRockEvenAmount * s * s;
        const float down = s - hardRockEvenAmount * s * s;

        return selectBits (positive, selectBits (1.0f < up, 1.0f, up), selectBits (down < -1.0f, -1.0f, down));
    }
};

struct Moderno
{
    static float argument (float x) noexcept { return modernoInnerGain * x; }

    static float shape (float, float tanhOfArgument) noexcept
    {
        const float t = modernoOuterGain * tanhOfArgument;
        const float c = modernoCubicGain * (t - t * t * t / 3.0f);
        const float cubic = selectBits (c < -1.0f, -1.0f, selectBits (1.0f < c, 1.0f, c));

        return selectBits (t > 1.0f, modernoPlateau, selectBits (t < -1.0f, -modernoPlateau, cubic));
    }
};

// Which of the tanh's two ranges a run of samples needs.
enum class Range
{
    small,
    large,
    either
};

template <typename Curve, Range range>
TAVONE_PER_SAMPLE void applyIn (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float u = Curve::argument (x);
        const float a = parts::magnitudeOf (u);
        float t;
        if constexpr (range == Range::small)
            t = parts::ofSmall (a);
        else if constexpr (range == Range::large)
            t = parts::ofLarge (a);
        else
            t = parts::ofEither (a);
        samples[i] = Curve::shape (x, parts::withSignOf (u, t));
    }
}

// A vector loop works out both of the tanh's ranges for every sample. The oversampled signal moves slowly from
// sample to sample, so most groups of a few vectors' width lie in one range: those work out that one alone (the
// same values), the others both.
constexpr size_t groupSize = 16;

template <typename Curve>
TAVONE_PER_SAMPLE void apply (float* samples, size_t numSamples) noexcept
{
    size_t start = 0;
    for (; start + groupSize <= numSamples; start += groupSize)
    {
        float* const group = samples + start;
        int small = 0;
        for (size_t i = 0; i < groupSize; ++i)
            small += parts::magnitudeOf (Curve::argument (group[i])) < parts::polynomialBelow ? 1 : 0;

        if (small == static_cast<int> (groupSize))
            applyIn<Curve, Range::small> (group, groupSize);
        else if (small == 0)
            applyIn<Curve, Range::large> (group, groupSize);
        else
            applyIn<Curve, Range::either> (group, groupSize);
    }
    applyIn<Curve, Range::either> (samples + start, numSamples - start);
}

// Each curve is built for the baseline instruction set and for AVX2 where the compiler can (see
// TAVONE_WIDE_VECTOR_CLONES), and, where the processor has AVX-512, once more with a group in one vector, for
// blocks of a group or more: the shorter blocks of hosts that split their blocks finely stay with the narrower
// build, in which the four samples of a one-sample call still share a vector.
#if defined(__x86_64__) && defined(__GNUC__)
 #define TAVONE_CURVES_AVX512 __attribute__ ((target ("avx512f")))
const bool wideCurves = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
}();
#else
 #define TAVONE_CURVES_AVX512
constexpr bool wideCurves = false;
#endif

using CurveLoop = void (*) (float*, size_t) noexcept;

template <CurveLoop narrow, CurveLoop wide>
void applyWidest (float* samples, size_t numSamples) noexcept
{
    if (wideCurves && numSamples >= groupSize)
        wide (samples, numSamples);
    else
        narrow (samples, numSamples);
}

TAVONE_WIDE_VECTOR_CLONES void preSaturationNarrow (float* samples, size_t numSamples) noexcept { apply<PreSaturation> (samples, numSamples); }
TAVONE_CURVES_AVX512 void preSaturationWide (float* samples, size_t numSamples) noexcept { apply<PreSaturation> (samples, numSamples); }
TAVONE_WIDE_VECTOR_CLONES void hardRockNarrow (float* samples, size_t numSamples) noexcept { apply<HardRock> (samples, numSamples); }
TAVONE_CURVES_AVX512 void hardRockWide (float* samples, size_t numSamples) noexcept { apply<HardRock> (samples, numSamples); }
TAVONE_WIDE_VECTOR_CLONES void modernoNarrow (float* samples, size_t numSamples) noexcept { apply<Moderno> (samples, numSamples); }
TAVONE_CURVES_AVX512 void modernoWide (float* samples, size_t numSamples) noexcept { apply<Moderno> (samples, numSamples); }
} // namespace

void applyPreSaturationCurve (float* samples, size_t numSamples) noexcept
{
    applyWidest<preSaturationNarrow, preSaturationWide> (samples, numSamples);
}

void applyHardRockCurve (float* samples, size_t numSamples) noexcept
{
    applyWidest<hardRockNarrow, hardRockWide> (samples, numSamples);
}

void applyModernoCurve (float* samples, size_t numSamples) noexcept
{
    applyWidest<modernoNarrow, modernoWide> (samples, numSamples);
}
} // namespace tavone::chain
