#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using tavone::dsp::fastTanh;

namespace
{
// Distance in units in the last place between two finite floats of the same sign.
std::int64_t ulpsBetween (float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (ia));
    std::memcpy (&ib, &b, sizeof (ib));
    return std::llabs (static_cast<std::int64_t> (ia) - static_cast<std::int64_t> (ib));
}
} // namespace

TEST (FastTanh, WithinOneUlpOfTheExactValueAcrossTheRange)
{
    // Every 61st float from the smallest positive up to 12, against tanh in double precision rounded once.
    std::int64_t worst = 0;
    float worstAt = 0.0f;
    for (std::uint32_t bits = 1; bits < 0x41400000u; bits += 61)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        const auto exact = static_cast<float> (std::tanh (static_cast<double> (x)));
        const auto distance = ulpsBetween (fastTanh (x), exact);
        if (distance > worst)
        {
            worst = distance;
            worstAt = x;
        }
    }
    EXPECT_LE (worst, 1) << "at " << worstAt;
}

TEST (FastTanh, OddWithTheLibrarysValuesAtTheEnds)
{
    for (float x : { 1.0e-30f, 0.01f, 0.5f, 0.9f, 0.9000001f, 1.0f, 2.5f, 8.9f })
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;

    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (fastTanh (-0.0f)));
    EXPECT_EQ (fastTanh (9.5f), 1.0f);
    EXPECT_EQ (fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (fastTanh (infinity), 1.0f);
    EXPECT_EQ (fastTanh (-infinity), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}
