/*
 * Runs one synthetic signal through the filter and through JUCE's first-order IIR filter and
 * demands the same bits from both at each sample. testSignal builds the input once, a table of
 * designs supplies mode, rate and cutoff, and both filters are built anew for each design, so no
 * state passes from one design to the next.
 */
#include "dsp/FirstOrderFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using tavone::dsp::FirstOrderFilter;

namespace
{
struct Design
{
    int mode;
    double sampleRate;
    float frequency;
};

std::vector<float> testSignal()
{
    // Noise, a step, very large and very small values: every rounding the arithmetic can meet.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> signal;
    for (int i = 0; i < 3000; ++i)
        signal.push_back (noise (random));
    signal.insert (signal.end(), 500, 1.0f);
    for (float x : { 3.0e38f, -3.0e38f, 1.0e-30f, -0.0f, 0.0f, 1.0e-38f })
        signal.insert (signal.end(), 40, x);
    // Brings the signal to 3000 + 500 + 6 * 40 + 2000 = 5740 samples.
    signal.insert (signal.end(), 2000, 0.0f);
    return signal;
}

// Unlike ==, this tells -0.0f from 0.0f and accepts a NaN that matches bit for bit.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

TEST (FirstOrderFilter, GivesTheFrameworksFirstOrderFilterSamplesBitForBit)
{
    using Framework = juce::dsp::IIR::Coefficients<float>;
    // The last two rows go to extremes: 3600 Hz at 8000 Hz is 0.45 of the rate, close to the limit
    // of 0.5, and 20 Hz at 384000 Hz is 1/19200 of it.
    const Design designs[] = { { FirstOrderFilter::highPass, 48000.0, 300.0f }, { FirstOrderFilter::highPass, 44100.0, 300.0f },
                               { FirstOrderFilter::lowPass, 48000.0, 150.0f }, { FirstOrderFilter::lowPass, 96000.0, 150.0f },
                               { FirstOrderFilter::highPass, 8000.0, 3600.0f }, { FirstOrderFilter::lowPass, 384000.0, 20.0f } };
    const auto signal = testSignal();

    for (const auto& d : designs)
    {
        FirstOrderFilter ours;
        ours.setDesign (d.mode, d.sampleRate, d.frequency);
        juce::dsp::IIR::Filter<float> framework (d.mode == FirstOrderFilter::lowPass ? Framework::makeFirstOrderLowPass (d.sampleRate, d.frequency)
                                                                                     : Framework::makeFirstOrderHighPass (d.sampleRate, d.frequency));
        framework.reset();

        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_TRUE (sameBits (ours.processSample (signal[i]), framework.processSample (signal[i])))
                << "mode " << d.mode << ", " << d.frequency << " Hz at " << d.sampleRate << ", sample " << i;
    }
}
