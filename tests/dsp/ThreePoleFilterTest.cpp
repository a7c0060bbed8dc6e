/*
 * Holds a three-pole filter, a second-order section followed by a first-order one, to its response
 * and to its exact arithmetic. Tolerant checks cover the gain at zero hertz and the slope above
 * the cut-off; strict ones rebuild the first-order coefficients by formula and run the JUCE
 * filters beside it on the same input. The order of calls is prepare, setMode, setCutoffFrequency,
 * then samples, with reset clearing what earlier samples left behind.
 */
#include "dsp/ThreePoleFilter.h"
#include "../support/Measure.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using tavone::dsp::ThreePoleFilter;

namespace
{
ThreePoleFilter lowPassAt150 (double sampleRate)
{
    ThreePoleFilter filter;
    filter.prepare (sampleRate);
    filter.setMode (ThreePoleFilter::lowPass);
    filter.setCutoffFrequency (150.0f);
    filter.reset();
    return filter;
}
} // namespace

TEST (ThreePoleFilter, PassesDirectCurrentAtUnity)
{
    auto filter = lowPassAt150 (48000.0);
    float out = 0.0f;
    // One second is long against the filter's time constant of about 1 ms at 150 Hz, so what
    // remains is the settled gain.
    for (int i = 0; i < 48000; ++i)
        out = filter.processSample (1.0f);
    EXPECT_NEAR (out, 1.0f, 1.0e-5f);
}

TEST (ThreePoleFilter, FallsEighteenDbPerOctave)
{
    // -3 dB from each section at the cut-off; far above, the three poles fall 18 dB per octave.
    const std::pair<double, double> figures[] = { { 150.0, -6.02 }, { 300.0, -19.3 }, { 600.0, -36.4 }, { 1500.0, -60.1 } };

    for (double sampleRate : { 44100.0, 48000.0 })
        for (auto [frequency, expectedDb] : figures)
        {
            // A fresh filter per figure, so no ringing carries over. At 600 Hz, four times the
            // cut-off, the second-order section gives about -24.1 dB and the first-order one -12.3
            // dB, together -36.4 dB.
            auto filter = lowPassAt150 (sampleRate);
            EXPECT_NEAR (testsupport::responseDb ([&] (float x) { return filter.processSample (x); }, frequency, sampleRate),
                         expectedDb, 0.1)
                << frequency << " Hz at " << sampleRate;
        }
}

TEST (ThreePoleFilter, TwoInstancesRespondIdentically)
{
    auto a = lowPassAt150 (44100.0);
    auto b = lowPassAt150 (44100.0);
    // The two run in turn on one impulse; state shared between instances would make their answers
    // differ.
    for (int i = 0; i < 2000; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        ASSERT_EQ (a.processSample (x), b.processSample (x)) << "sample " << i;
    }
}

TEST (ThreePoleFilter, ResetClearsBothSections)
{
    auto filter = lowPassAt150 (48000.0);
    for (int i = 0; i < 100; ++i)
        filter.processSample (1.0f);
    filter.reset();
    // Silence in must give exact silence out: a value left in either section would show in this
    // first sample.
    EXPECT_EQ (filter.processSample (0.0f), 0.0f);
}

TEST (ThreePoleFilter, FirstOrderSectionIsTheBilinearDesignToTheBit)
{
    // The bilinear transform of a first-order section with n = tan (pi fc / fs), normalised by 1 / (n + 1):
    // low-pass n (1 + z^-1), high-pass (1 - z^-1), over (n + 1) + (n - 1) z^-1. Stored as b0, b1, a1.
    struct Case
    {
        int mode;
        double sampleRate;
        float cutoff;
    };
    const Case cases[] = { { ThreePoleFilter::lowPass, 44100.0, 150.0f }, { ThreePoleFilter::lowPass, 96000.0, 150.0f },
                           { ThreePoleFilter::highPass, 48000.0, 300.0f }, { ThreePoleFilter::highPass, 8000.0, 5000.0f } };

    for (const auto& c : cases)
    {
        ThreePoleFilter filter;
        filter.prepare (c.sampleRate);
        filter.setMode (c.mode);
        filter.setCutoffFrequency (c.cutoff);

        const float fs = static_cast<float> (c.sampleRate);
        const float fc = std::min (c.cutoff, 0.45f * fs);   // designs stop below the Nyquist frequency
        // The checks below are for exact equality, so the order of operations matters: pi is
        // multiplied by fc before the division, and the coefficients are multiplied by the inverse
        // of n + 1, not divided by n + 1.
        const float n = std::tan (3.14159265358979323846f * fc / fs);
        const float a0Inverse = 1.0f / (n + 1.0f);
        const float b0 = c.mode == ThreePoleFilter::lowPass ? n : 1.0f;
        const float b1 = c.mode == ThreePoleFilter::lowPass ? n : -1.0f;
        // For the low-pass at 150 Hz and 44100 Hz, n is about 0.010686, which gives b0 = b1 =
        // 0.010573 and a1 = -0.97885. Zero hertz then passes at 2 b0 / (1 + a1) = 1.
        const float expected[] = { b0 * a0Inverse, b1 * a0Inverse, (n - 1.0f) * a0Inverse };

        const float designed[] = { filter.firstOrder.b0, filter.firstOrder.b1, filter.firstOrder.a1 };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (designed[i], expected[i]) << "coefficient " << i << ", mode " << c.mode << " at " << c.sampleRate;
    }
}

TEST (ThreePoleFilter, GivesTheFrameworksStateVariableAndFirstOrderSamplesBitForBit)
{
    // The framework's own pair: its state-variable filter at its default resonance into its first-order filter.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> signal (6000);
    for (auto& x : signal)
        x = noise (random);
    // After noise between -1 and 1 come a huge constant and then silence, so the outputs are
    // compared at extreme levels and through the decay.
    signal.insert (signal.end(), 300, 2.0e30f);
    signal.insert (signal.end(), 3000, 0.0f);

    const std::tuple<int, double, float> designs[] = { { ThreePoleFilter::lowPass, 48000.0, 150.0f }, { ThreePoleFilter::lowPass, 44100.0, 150.0f },
                                                       { ThreePoleFilter::highPass, 96000.0, 300.0f }, { ThreePoleFilter::lowPass, 8000.0, 5000.0f } };
    for (auto [mode, sampleRate, cutoff] : designs)
    {
        ThreePoleFilter ours;
        ours.prepare (sampleRate);
        ours.setMode (mode);
        ours.setCutoffFrequency (cutoff);

        // The framework's filters get the limit applied from outside: 5000 Hz at 8 kHz becomes
        // 3600 Hz.
        const float designed = std::min (cutoff, 0.45f * static_cast<float> (sampleRate));
        juce::dsp::StateVariableTPTFilter<float> svf;
        svf.prepare ({ sampleRate, 512, 1 });
        svf.setType (mode == ThreePoleFilter::lowPass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                                      : juce::dsp::StateVariableTPTFilterType::highpass);
        svf.setCutoffFrequency (designed);
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        juce::dsp::IIR::Filter<float> firstOrder (mode == ThreePoleFilter::lowPass ? Coefficients::makeFirstOrderLowPass (sampleRate, designed)
                                                                                   : Coefficients::makeFirstOrderHighPass (sampleRate, designed));

        for (size_t i = 0; i < signal.size(); ++i)
        {
            const float a = ours.processSample (signal[i]);
            // The second-order section comes first. Swapping the two would give the same response
            // on paper but round differently.
            const float b = firstOrder.processSample (svf.processSample (0, signal[i]));
            // memcmp also tells 0.0 from -0.0, which == takes as equal.
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "mode " << mode << " at " << sampleRate << ", sample " << i;
        }
    }

    // Never designed, it is the framework's sections as they start: a 1000 Hz low-pass at 44.1 kHz, then a
    // pass-through.
    ThreePoleFilter ours;
    juce::dsp::StateVariableTPTFilter<float> svf;
    svf.prepare ({ 44100.0, 512, 1 });
    juce::dsp::IIR::Filter<float> firstOrder;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float a = ours.processSample (signal[i]);
        const float b = firstOrder.processSample (svf.processSample (0, signal[i]));
        ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "never designed, sample " << i;
    }
}
