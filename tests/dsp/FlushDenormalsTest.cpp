#include "dsp/FlushDenormals.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>

using tavone::dsp::ScopedFlushDenormals;
using juce::FloatVectorOperations;

namespace
{
// The thread's flushing as a test found it, put back when the test ends.
struct FlushingKeeper
{
    const bool found = FloatVectorOperations::areDenormalsDisabled();
    ~FlushingKeeper() { FloatVectorOperations::disableDenormalisedNumberSupport (found); }
};

// Through memory, so that the compiler cannot work them out ahead.
float product (float a, float b)
{
    volatile float first = a;
    volatile float second = b;
    return first * second;
}

constexpr float subnormal = 1.0e-40f;

// Both halves of flushing: subnormal inputs count as zero, and subnormal results become zero.
bool isZero (float x) { return std::fpclassify (x) == FP_ZERO; }
bool inputsFlushed() { return isZero (product (subnormal, 1.0f)) && isZero (product (-subnormal, 1.0f)); }
bool resultsFlushed() { return isZero (product (1.0e-20f, 1.0e-20f)); }
} // namespace

// Whatever the host set before, the scope sets what the framework's scope sets while it lasts, and leaves the
// thread as it found it.
TEST (ScopedFlushDenormals, FlushesAsTheFrameworksScopeDoesAndPutsBackWhatItFound)
{
    for (const bool hostFlushes : { false, true })
    {
        const FlushingKeeper keeper;
        FloatVectorOperations::disableDenormalisedNumberSupport (hostFlushes);
        ASSERT_EQ (inputsFlushed(), hostFlushes);
        ASSERT_EQ (resultsFlushed(), hostFlushes);

        {
            const juce::ScopedNoDenormals frameworkScope;
            ASSERT_TRUE (FloatVectorOperations::areDenormalsDisabled());
        }
        {
            const ScopedFlushDenormals scope;
            EXPECT_TRUE (FloatVectorOperations::areDenormalsDisabled()) << hostFlushes;
            EXPECT_TRUE (inputsFlushed()) << hostFlushes;
            EXPECT_TRUE (resultsFlushed()) << hostFlushes;
        }
        EXPECT_EQ (FloatVectorOperations::areDenormalsDisabled(), hostFlushes);
        EXPECT_EQ (inputsFlushed(), hostFlushes);
        EXPECT_EQ (resultsFlushed(), hostFlushes);
    }
}

TEST (ScopedFlushDenormals, NotEngagedItLeavesTheThreadAlone)
{
    const FlushingKeeper keeper;
    FloatVectorOperations::disableDenormalisedNumberSupport (false);
    {
        const ScopedFlushDenormals scope (false);
        EXPECT_FALSE (FloatVectorOperations::areDenormalsDisabled());
        EXPECT_EQ (product (subnormal, 1.0f), subnormal);
    }
    EXPECT_FALSE (FloatVectorOperations::areDenormalsDisabled());
}

// A scope inside another finds the thread flushing and must not stop it when it ends.
TEST (ScopedFlushDenormals, AnInnerScopeLeavesTheOuterOneFlushing)
{
    const FlushingKeeper keeper;
    FloatVectorOperations::disableDenormalisedNumberSupport (false);
    {
        const ScopedFlushDenormals outer;
        {
            const ScopedFlushDenormals inner;
            EXPECT_TRUE (inputsFlushed());
        }
        EXPECT_TRUE (FloatVectorOperations::areDenormalsDisabled());
        EXPECT_TRUE (inputsFlushed());
        EXPECT_TRUE (resultsFlushed());
    }
    EXPECT_FALSE (FloatVectorOperations::areDenormalsDisabled());
    EXPECT_FALSE (inputsFlushed());
}
