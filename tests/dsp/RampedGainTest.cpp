#include "dsp/DspMath.h"
#include "dsp/RampedGain.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using tavone::dsp::RampedGain;

// A random walk of what the chain does with its gain stages, on one, two and three channels: preparations at
// several rates and ramp lengths, new gains (also within the framework's tolerance of the last), resets, and blocks
// of every length from one sample to longer than a ramp, so that ramps end inside blocks, at their ends and after
// them. (The framework's block takes no empty blocks.)
TEST (RampedGain, GivesTheFrameworksGainStageSamplesBitForBit)
{
    std::mt19937 random (29);
    std::uniform_int_distribution<int> action (0, 9);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f), gain (0.0f, 4.0f);
    std::uniform_int_distribution<size_t> blockLength (1, 3000);
    const std::pair<double, double> preparations[] = { { 48000.0, 0.05 }, { 44100.0, 0.02 }, { 96000.0, 0.0 }, { 8000.0, 1.0e-9 } };

    for (size_t numChannels : { 1u, 2u, 3u })
    {
        RampedGain ours;
        juce::dsp::Gain<float> framework;
        std::vector<std::vector<float>> expected (numChannels), actual (numChannels);
        std::vector<float*> pointers (numChannels);

        for (int step = 0; step < 4000; ++step)
        {
            SCOPED_TRACE (std::to_string (numChannels) + " channel(s), step " + std::to_string (step));
            const int choice = action (random);
            if (choice == 0 || step == 0)
            {
                const auto [rate, seconds] = preparations[static_cast<size_t> (step / 7) % std::size (preparations)];
                ours.prepare (rate, seconds);
                framework.prepare ({ rate, 4096, static_cast<juce::uint32> (numChannels) });
                framework.setRampDurationSeconds (seconds);
            }
            else if (choice == 1)
            {
                ours.reset();
                framework.reset();
            }
            else if (choice <= 4)
            {
                const float g = choice == 2 ? std::nextafter (framework.getGainLinear(), 10.0f) : gain (random);
                ours.setGainLinear (g);
                framework.setGainLinear (g);
            }

            const size_t n = blockLength (random);
            for (size_t c = 0; c < numChannels; ++c)
            {
                expected[c].resize (n);
                for (auto& x : expected[c])
                    x = sample (random);
                actual[c] = expected[c];
                pointers[c] = actual[c].data();
            }

            std::vector<float*> frameworkPointers (numChannels);
            for (size_t c = 0; c < numChannels; ++c)
                frameworkPointers[c] = expected[c].data();
            juce::dsp::AudioBlock<float> block (frameworkPointers.data(), numChannels, n);
            framework.process (juce::dsp::ProcessContextReplacing<float> (block));
            ours.process ({ pointers.data(), numChannels, n });

            ASSERT_EQ (ours.isSmoothing(), framework.isSmoothing());
            for (size_t c = 0; c < numChannels; ++c)
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE (tavone::dsp::sameBits (actual[c][i], expected[c][i]))
                        << "channel " << c << ", sample " << i << ": " << actual[c][i] << " for " << expected[c][i];
        }
    }
}

// A knob's gain is converted again only when the knob moved, and the stage ramps exactly as with the converted gain
// set each time.
TEST (RampedGain, ConvertsAKnobOnlyWhenItMoves)
{
    int conversions = 0;
    const auto toGain = [&conversions] (float knob)
    {
        ++conversions;
        return 0.5f + knob;
    };

    RampedGain byKnob, byGain;
    for (auto* stage : { &byKnob, &byGain })
        stage->prepare (48000.0, 0.01);

    const float knobs[] = { 0.25f, 0.25f, 0.25f, 1.0f, 1.0f, 0.0f, -0.0f, 0.25f };
    const int expectedConversions[] = { 1, 1, 1, 2, 2, 3, 4, 5 };
    std::vector<float> a (64), b (64);
    for (size_t k = 0; k < std::size (knobs); ++k)
    {
        byKnob.setGainForKnob (knobs[k], toGain);
        byGain.setGainLinear (0.5f + knobs[k]);
        EXPECT_EQ (conversions, expectedConversions[k]) << "knob " << k;

        std::fill (a.begin(), a.end(), 0.75f);
        b = a;
        float* pa = a.data();
        float* pb = b.data();
        byKnob.process ({ &pa, 1, a.size() });
        byGain.process ({ &pb, 1, b.size() });
        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0) << "knob " << k;
    }
}
