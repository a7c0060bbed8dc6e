#pragma once

#include "DspMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavone::dsp
{
// Single-precision tanh, within one ulp of the exact value (the library function is within two), built from
// plain arithmetic and bitwise choices only, so that a loop over a block of samples compiles to vector code, of
// any width, when the compiler may evaluate both sides of a choice (no floating-point traps). Small arguments use
// an odd polynomial, near-minimax on [0, 0.9]; larger ones 1 - 2 / (exp(2|x|) + 1) with a range-reduced
// exponential.
//
// A vector loop works out both ranges for every sample and keeps one. The parts are open, so that a loop that
// knows a whole group of samples falls in one range can work out that one alone: the same values.
namespace fastTanhParts
{
constexpr float polynomialBelow = 0.9f;
constexpr float saturatedFrom = 9.1f;   // beyond this tanh rounds to 1 in single precision

// |x|, held at saturatedFrom, where NaN goes too, so that the conversion to an integer in ofLarge stays defined.
inline float magnitudeOf (float x) noexcept
{
    const float magnitude = std::fabs (x);
    return selectBits (magnitude < saturatedFrom, magnitude, saturatedFrom);
}

// tanh of a magnitude below polynomialBelow.
inline float ofSmall (float a) noexcept
{
    constexpr float c0 = -0.333333327444f, c1 = 0.133332618415f, c2 = -0.0539538895197f, c3 = 0.021759409786f,
                    c4 = -0.00845087252781f, c5 = 0.00275911925888f, c6 = -0.000520352688825f;
    const float s = a * a;
    return a + a * s * (c0 + s * (c1 + s * (c2 + s * (c3 + s * (c4 + s * (c5 + s * c6))))));
}

// tanh of a magnitude from polynomialBelow to saturatedFrom.
inline float ofLarge (float a) noexcept
{
    // exp(2a) = 2^k exp(r) with |r| <= ln2 / 2; ln 2 is split so that k * ln2High is exact.
    constexpr float log2e = 1.44269504089f, ln2High = 0.693145751953125f, ln2Low = 1.42860682030941723212e-6f;
    const float v = 2.0f * a;
    const auto k = static_cast<std::int32_t> (v * log2e + 0.5f);
    const auto kf = static_cast<float> (k);
    const float r = (v - kf * ln2High) - kf * ln2Low;
    const float p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                  + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const auto scaleBits = static_cast<std::uint32_t> (k + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return 1.0f - 2.0f / (p * scale + 1.0f);
}

inline float ofEither (float a) noexcept { return selectBits (a < polynomialBelow, ofSmall (a), ofLarge (a)); }

// The tanh of the magnitude given the sign of x; NaN stays NaN.
inline float withSignOf (float x, float tanhOfMagnitude) noexcept
{
    return selectBits (std::isnan (x), x, std::copysign (tanhOfMagnitude, x));
}
} // namespace fastTanhParts

inline float fastTanh (float x) noexcept
{
    using namespace fastTanhParts;
    return withSignOf (x, ofEither (magnitudeOf (x)));
}
} // namespace tavone::dsp
