#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

// A unit's per-sample step, always inlined into the loops that call it: those loops overlap the recursions of
// several filters, which only works once they sit in one body, and the compiler's size limits for a file as large
// as the processor's would otherwise leave some of them as calls.
#if defined(__GNUC__)
 #define TAVONE_PER_SAMPLE __attribute__ ((always_inline)) inline
#elif defined(_MSC_VER)
 #define TAVONE_PER_SAMPLE __forceinline
#else
 #define TAVONE_PER_SAMPLE inline
#endif

// A function whose loops vectorise, built twice where the compiler can: for the baseline instruction set and for
// AVX2 (eight samples at a time); the processor takes the one the machine supports when it loads. Neither fuses a
// multiply and an add: both give the same samples. ThreadSanitizer's instrumented code cannot run in the loader's
// choice between the clones, before it is started.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
 #define TAVONE_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define TAVONE_WIDE_VECTOR_CLONES
#endif

// Level and time-constant conversions shared by every unit of the chain. Levels floor at -100 dB: a gain of
// -100 dB or less is silence, and silence reads as -100 dB.
namespace tavone::dsp
{
constexpr float pi = 3.14159265358979323846f;
constexpr float minusInfinityDb = -100.0f;

// `condition ? whenTrue : whenFalse`, chosen by bit masks: the same value, but a loop built from such choices
// compiles to vector code at any vector width, where the compiler may not turn a branch into a blend.
inline float selectBits (bool condition, float whenTrue, float whenFalse) noexcept
{
    std::uint32_t t, f;
    std::memcpy (&t, &whenTrue, sizeof (t));
    std::memcpy (&f, &whenFalse, sizeof (f));
    const auto mask = std::uint32_t (0) - static_cast<std::uint32_t> (condition);
    const std::uint32_t chosen = (t & mask) | (f & ~mask);
    float result;
    std::memcpy (&result, &chosen, sizeof (result));
    return result;
}

inline float decibelsToGain (float db) noexcept
{
    return db > minusInfinityDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? std::max (minusInfinityDb, 20.0f * std::log10 (gain)) : minusInfinityDb;
}

// The same conversions for levels that change every sample (the compressors' and PRESENCIA's detectors), written
// without library calls or branches so that loops over a chunk vectorise: log2 and exp2 by polynomials on the
// mantissa. fastGainToDecibels is within 1e-5 dB of gainToDecibels (1.2e-6 relative as a gain), fastDecibelsToGain
// within 2e-6 relative of decibelsToGain, so the gains either form gives stay within 1e-5 relative of each other;
// both keep the -100 dB floor.
inline float fastLog2 (float x) noexcept
{
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2 (m) = 2 / ln 2 * atanh (s), s = (m - 1) / (m + 1).
    constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3u;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = static_cast<std::int32_t> (bits - sqrtHalfBits) >> 23;
    const std::uint32_t mantissaBits = bits - (static_cast<std::uint32_t> (exponent) << 23);
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    constexpr float c1 = 2.8853900817779268f, c3 = 0.9617966939259756f, c5 = 0.5770780163555854f,
                    c7 = 0.4121985831111324f, c9 = 0.3205988979753252f;   // 2 / (k ln 2)
    return static_cast<float> (exponent) + s * (c1 + s2 * (c3 + s2 * (c5 + s2 * (c7 + s2 * c9))));
}

inline float fastExp2 (float x) noexcept
{
    // 2^x = 2^n * 2^f, n the nearest integer, |f| <= 1/2, 2^f by its series to the seventh power.
    const float clamped = std::min (126.0f, std::max (-126.0f, x));
    constexpr float roundingShift = 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
    const float n = (clamped + roundingShift) - roundingShift;
    const float f = clamped - n;
    constexpr float c1 = 0.6931471805599453f, c2 = 0.2402265069591007f, c3 = 0.0555041086648216f,
                    c4 = 0.0096181291076285f, c5 = 0.0013333558146428f, c6 = 0.0001540353039338f,
                    c7 = 0.0000152527338040f;   // (ln 2)^k / k!
    const float p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const auto scaleBits = static_cast<std::uint32_t> (static_cast<std::int32_t> (n) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * scale;
}

inline float fastDecibelsToGain (float db) noexcept
{
    constexpr float log2TenOver20 = 0.16609640474436813f;
    return selectBits (db > minusInfinityDb, fastExp2 (db * log2TenOver20), 0.0f);
}

inline float fastGainToDecibels (float gain) noexcept
{
    constexpr float twentyLog10Two = 6.020599913279624f;
    return selectBits (gain > 0.0f, std::max (minusInfinityDb, twentyLog10Two * fastLog2 (gain)), minusInfinityDb);
}

// The tangent, cosine and sine of the filters' designs, in single precision. The plug-in takes the C library's
// (glibc's, correctly rounded at every design of the chain at the common sample rates). The browser's C library is
// less exact (its tangent is one unit in the last place off for the fixed upper bell at 48 kHz, which moves the
// output by 1e-5), so there they are worked out in double precision and rounded: the correctly rounded values, and
// so the plug-in's.
#if defined(__EMSCRIPTEN__)
inline float designTan (float x) noexcept { return static_cast<float> (std::tan (static_cast<double> (x))); }
inline float designCos (float x) noexcept { return static_cast<float> (std::cos (static_cast<double> (x))); }
inline float designSin (float x) noexcept { return static_cast<float> (std::sin (static_cast<double> (x))); }
#else
inline float designTan (float x) noexcept { return std::tan (x); }
inline float designCos (float x) noexcept { return std::cos (x); }
inline float designSin (float x) noexcept { return std::sin (x); }
#endif

// One-pole coefficient that covers 1 - 1/e of a step in `seconds`, in single precision.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * sampleRate));
}

// Every filter of the chain is designed at most at this fraction of the sample rate. Near the Nyquist frequency a
// design's warped frequency runs off to infinity; at 44.1 kHz and above no design of the chain comes near it.
constexpr float maxDesignFrequencyRatio = 0.45f;

inline float designFrequency (float frequency, float sampleRate) noexcept
{
    return std::min (frequency, maxDesignFrequencyRatio * sampleRate);
}

// Exact comparison for design caches: a value that differs in its last bit must count as a change.
inline bool sameValue (float a, float b) noexcept
{
    return std::equal_to<float>() (a, b);
}

// Whether two values are the same within rounding: the framework's test for a new target (its approximatelyEqual with
// the default tolerances, the smallest normal number apart or one epsilon relative); a non-finite value equals
// only itself.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return std::equal_to<float>() (a, b);

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Whether a value is exactly +0, all bits clear: the sample that silence is made of.
inline bool isPositiveZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits == 0;
}

// Whether every one of `count` values is smaller than `level` in magnitude (a NaN is not).
inline bool allBelow (const float* values, size_t count, float level) noexcept
{
    return std::all_of (values, values + count, [level] (float x) { return std::fabs (x) < level; });
}

// Whether two values have the same bits.
inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// What a filter was last designed for, so that asking again for the same design costs comparisons only. Every
// value starts as one that equals nothing (NaN, and no mode), so the first request after a preparation designs.
struct DesignKey
{
    int mode = -1;
    float frequency = std::numeric_limits<float>::quiet_NaN();
    float q = std::numeric_limits<float>::quiet_NaN();
    float gainDb = std::numeric_limits<float>::quiet_NaN();
};
} // namespace tavone::dsp
