#include "dsp/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using tavone::dsp::LinearSmoother;

namespace
{
using Framework = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Both smoothers in the same state, as far as anyone can ask.
::testing::AssertionResult sameState (LinearSmoother& ours, Framework& framework)
{
    if (ours.isSmoothing() != framework.isSmoothing())
        return ::testing::AssertionFailure() << "smoothing " << ours.isSmoothing() << " for " << framework.isSmoothing();
    if (! sameBits (ours.getCurrentValue(), framework.getCurrentValue()) || ! sameBits (ours.getTargetValue(), framework.getTargetValue()))
        return ::testing::AssertionFailure() << "current " << ours.getCurrentValue() << " for " << framework.getCurrentValue()
                                             << ", target " << ours.getTargetValue() << " for " << framework.getTargetValue();
    return ::testing::AssertionSuccess();
}
} // namespace

// A long random walk of everything the chain does with a smoother: new ramp lengths (none, one step, long),
// targets (new ones, the same one, one within the framework's tolerance, jumps), and values read one at a time or
// a run at a time, ending before, at and after the ramp's end.
TEST (LinearSmoother, GivesTheFrameworksValuesBitForBit)
{
    std::mt19937 random (17);
    std::uniform_int_distribution<int> action (0, 9);
    std::uniform_real_distribution<float> value (-24.0f, 24.0f);
    std::uniform_int_distribution<int> runLength (0, 700);
    const double rampSeconds[] = { 0.0, 1.0 / 48000.0, 0.02, 0.05, 1.0e-9 };

    LinearSmoother ours;
    Framework framework;
    const auto onBoth = [&] (auto&& change)
    {
        change (ours);
        change (framework);
    };
    std::vector<float> run;

    for (int step = 0; step < 20000; ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));
        switch (action (random))
        {
            case 0:
            {
                const double seconds = rampSeconds[static_cast<size_t> (step) % std::size (rampSeconds)];
                onBoth ([seconds] (auto& smoother) { smoother.reset (48000.0, seconds); });
                break;
            }
            case 1:
            {
                const float v = value (random);
                onBoth ([v] (auto& smoother) { smoother.setCurrentAndTargetValue (v); });
                break;
            }
            case 2:
            {
                // One step away from the target, within the framework's tolerance: no new ramp.
                const float v = std::nextafter (framework.getTargetValue(), 100.0f);
                onBoth ([v] (auto& smoother) { smoother.setTargetValue (v); });
                break;
            }
            case 3:
            case 4:
            case 5:
            {
                const float v = value (random);
                onBoth ([v] (auto& smoother) { smoother.setTargetValue (v); });
                break;
            }
            case 6:
            case 7:
                for (int i = 0, n = runLength (random) % 40; i < n; ++i)
                    ASSERT_TRUE (sameBits (ours.getNextValue(), framework.getNextValue())) << "value " << i;
                break;
            default:
            {
                run.assign (static_cast<size_t> (runLength (random)), 0.0f);
                ours.fill (run.data(), static_cast<int> (run.size()));
                for (size_t i = 0; i < run.size(); ++i)
                {
                    const float expected = framework.getNextValue();
                    ASSERT_TRUE (sameBits (run[i], expected)) << "value " << i << " of a run of " << run.size() << ": " << run[i] << " for " << expected;
                }
                break;
            }
        }
        ASSERT_TRUE (sameState (ours, framework));
    }
}

// The run that ends exactly one value before the target, then at it: a smoother must not arrive early or late.
TEST (LinearSmoother, ARunEndsTheRampWhereTheFrameworkDoes)
{
    for (int runLength : { 9, 10, 11 })
    {
        SCOPED_TRACE ("run of " + std::to_string (runLength));
        LinearSmoother ours;
        Framework framework;
        ours.reset (10);
        framework.reset (10);
        ours.setTargetValue (1.0f);
        framework.setTargetValue (1.0f);

        std::vector<float> run (static_cast<size_t> (runLength));
        ours.fill (run.data(), runLength);
        for (float v : run)
            EXPECT_TRUE (sameBits (v, framework.getNextValue()));

        EXPECT_TRUE (sameState (ours, framework));
        EXPECT_EQ (ours.isSmoothing(), runLength < 10);
        if (runLength < 10)
            EXPECT_LT (run.back(), 1.0f);
        else
            EXPECT_EQ (run[9], 1.0f);
    }
}
