#include "dsp/DspMath.h"
#include "dsp/RampedGain.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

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
