/*
 * Tests the built-in presets first as data and then as sound. The data tests check each stored
 * value against the processor's own parameter ranges, and check that applying a preset reaches the
 * parameters. The sound test runs the synthesised bass line through a fresh processing chain per
 * render and compares level, peak and limiter work with fixed bounds. Values and parameters are
 * matched by index, so a preset's values must follow parameterOrder.
 */
#include "../../Source/presets/FactoryPresets.h"
#include "../../tools/render/DemoBassLine.h"
#include "support/ChainHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using tavone::presets::factoryPresets;
using tavone::presets::FactoryPreset;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

struct DemoResult
{
    bool finite = true;
    float peakDb = -100.0f;
    float rmsDb = -100.0f;
    float meanLimiterReductionDb = 0.0f;
};

// The embedded demo through the chain (mono, as a bass track), the limiter's gain read after every block.
DemoResult renderDemo (const FactoryPreset* preset, bool bypassed)
{
    testsupport::ChainHarness chain (sampleRate, blockSize, 1);
    if (preset != nullptr)
        tavone::presets::applyFactoryPreset (chain.processor, *preset);
    if (bypassed)
        chain.set (ParamIDs::bypass, 1.0f);

    const auto demo = synthesiseDemoBassLine (sampleRate);
    juce::AudioBuffer<float> block (1, blockSize);
    juce::MidiBuffer midi;
    DemoResult result;
    double sumSquares = 0.0, reductionDb = 0.0;
    float peak = 0.0f;
    int blocks = 0;
    // A tail shorter than 64 samples is dropped, so each block has the size given to the harness
    // and the RMS divides by exactly the samples read. The demo must fill at least one block, or
    // the means divide by zero.
    for (int start = 0; start + blockSize <= demo.getNumSamples(); start += blockSize)
    {
        block.copyFrom (0, 0, demo, 0, start, blockSize);
        chain.processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = block.getSample (0, i);
            // Once false this stays false. It is needed beside the peak because std::max keeps the
            // old peak when x is NaN.
            result.finite = result.finite && std::isfinite (x);
            peak = std::max (peak, std::abs (x));
            sumSquares += static_cast<double> (x) * x;
        }
        // A gain below 1 is negative in decibels, so subtracting makes the reduction positive: a
        // gain of 0.5 adds about 6 dB.
        reductionDb -= testsupport::toDb (chain.processor.getLimiterGain());
        ++blocks;
    }
    result.peakDb = testsupport::toDb (peak);
    result.rmsDb = testsupport::toDb (static_cast<float> (std::sqrt (sumSquares / (blocks * blockSize))));
    result.meanLimiterReductionDb = static_cast<float> (reductionDb / blocks);
    return result;
}

TEST (FactoryPresets, NamesAreUniqueAndEveryValueIsInItsRange)
{
    TavoneBassAudioProcessor processor;
    std::set<std::string> names;
    for (const auto& preset : factoryPresets)
    {
        // Lower-casing first makes names that differ only in case count as duplicates; insert then
        // returns false in second.
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase().toStdString()).second) << preset.name;
        EXPECT_GT (std::strlen (preset.description), 20u) << preset.name;
        for (size_t i = 0; i < preset.values.size(); ++i)
        {
            auto* parameter = processor.parameters.getParameter (tavone::presets::parameterOrder[i]);
            ASSERT_NE (parameter, nullptr);
            const auto range = parameter->getNormalisableRange();
            EXPECT_GE (preset.values[i], range.start) << preset.name << " " << tavone::presets::parameterOrder[i];
            EXPECT_LE (preset.values[i], range.end) << preset.name << " " << tavone::presets::parameterOrder[i];
            // A value between two steps would be moved by the snap and fail here, even though it
            // lies inside the range.
            EXPECT_EQ (range.snapToLegalValue (preset.values[i]), preset.values[i]) << preset.name << " " << tavone::presets::parameterOrder[i];
        }
    }
    EXPECT_GE (names.size(), 8u);
    EXPECT_LE (names.size(), 12u);
}

TEST (FactoryPresets, AppliedPresetSetsAllTwelveParameters)
{
    TavoneBassAudioProcessor processor;
    // Starting from the top of each range exposes a parameter the preset fails to write, unless
    // its preset value is that maximum.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (1.0f);
    const auto& preset = factoryPresets[0];
    tavone::presets::applyFactoryPreset (processor, preset);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (processor.parameters.getRawParameterValue (tavone::presets::parameterOrder[i])->load(), preset.values[i])
            << tavone::presets::parameterOrder[i];
}

class EveryFactoryPreset : public testing::TestWithParam<size_t>
{
};

// No preset jumps out or disappears: the demo stays finite and below full scale, the limiter is not doing the
// preset's work, and the level stays within a few dB of the demo played through the bypassed pedal.
TEST_P (EveryFactoryPreset, PlaysTheDemoAtAFairLevel)
{
    // The reference does not depend on the preset, so it is rendered once and shared by the
    // instances run in the same process.
    static const auto bypassed = renderDemo (nullptr, true);
    const auto& preset = factoryPresets[GetParam()];
    const auto result = renderDemo (&preset, false);

    EXPECT_TRUE (result.finite) << preset.name;
    EXPECT_LT (result.peakDb, 0.0f) << preset.name;
    EXPECT_LT (result.meanLimiterReductionDb, 3.0f) << preset.name;
    EXPECT_NEAR (result.rmsDb, bypassed.rmsDb, 3.0f) << preset.name;
}

// The range excludes its end, so the indices stop at the last preset and an added preset gets its
// own test.
INSTANTIATE_TEST_SUITE_P (Demo, EveryFactoryPreset, testing::Range<size_t> (0, std::size (factoryPresets)));
} // namespace
