#include "support/AllocationCounter.h"
#include "support/ChainDesign.h"
#include "support/ChainHarness.h"
#include "support/Measure.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <complex>
#include <random>

using testsupport::Channels;
using testsupport::ChainHarness;
using testsupport::noise;
using Complex = std::complex<double>;

namespace
{
constexpr double rate = 48000.0;
constexpr double quiet = 0.001;   // -60 dBFS: every nonlinear stage is at its small-signal slope
using testsupport::outputStageGain;
constexpr float limiterCeiling = 0.891250908f;

// Small-signal responses of the fixed stages, from their designs.
Complex mainPath (double f)
{
    return testsupport::mainPath (f, rate);
}

Complex satHighPass (double f)
{
    const double n = std::tan (testsupport::pi * 300.0 / rate);
    const auto zInverse = std::exp (Complex (0.0, -2.0 * testsupport::pi * f / rate));
    return (1.0 - zInverse) / ((n + 1.0) + (n - 1.0) * zInverse);
}

Complex saturationBranch (bool moderno, double f, double driveDb = 0.0)
{
    const double entry = std::pow (10.0, 0.3) * std::pow (10.0, driveDb / 20.0);
    if (moderno)
        return entry * satHighPass (f) * testsupport::svfBand (1, 1800.0, 4.0, 1.0, rate, f) * (1.4 * 1.7 * 1.15)
             * testsupport::svfBand (2, 3000.0, 2.0, 0.7071, rate, f) * std::pow (10.0, -1.05);

    return entry * std::pow (10.0, 0.15) * satHighPass (f) * testsupport::svfBand (1, 300.0, 2.5, 0.8, rate, f)
         * ((1.0 + 0.94 * 0.8) / 2.0) * testsupport::svfBand (2, 5000.0, -3.0, 0.7071, rate, f) * std::pow (10.0, -0.75);
}

// Level in dB, relative to `amplitude`, of the fundamental that leaves the chain for a sine at `f`.
double chainGainDb (ChainHarness& chain, double f, double amplitude = quiet)
{
    const auto out = chain.processMono (testsupport::sine (f, rate, static_cast<size_t> (rate), amplitude));
    return testsupport::toDb (testsupport::amplitudeAt (out[0], f, rate, static_cast<size_t> (rate / 2)) / amplitude);
}

double rms (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (signal[i]) * signal[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

bool allFinite (const Channels& channels)
{
    for (const auto& channel : channels)
        for (float x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}
} // namespace

//==============================================================================================================
TEST (Processor, IdentityProgramsAndMidi)
{
    TavoneBassAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "WYV Tavone Bass");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (3), "");
    processor.setCurrentProgram (2);
    processor.changeProgramName (0, "Mine");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (Processor, AcceptsMonoToMonoAndStereoToStereoOnly)
{
    using Set = juce::AudioChannelSet;
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false }, { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false }, { Set::disabled(), Set::disabled(), false },
    };

    TavoneBassAudioProcessor processor;
    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), accepted) << in.getDescription() << " to " << out.getDescription();
    }
}

namespace
{
// Both bypasses: the processor's BYPASS parameter and the host's own switch, which calls processBlockBypassed.
enum class BypassBy { parameter, host };

void processBypassed (ChainHarness& chain, BypassBy by, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    if (by == BypassBy::host)
        chain.processor.processBlockBypassed (buffer, midi);
    else
        chain.processor.processBlock (buffer, midi);
}

Channels processBypassed (ChainHarness& chain, BypassBy by, const Channels& input, int block = 512)
{
    Channels output = input;
    const auto length = static_cast<int> (input[0].size());
    juce::AudioBuffer<float> buffer (static_cast<int> (input.size()), block);

    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);
        processBypassed (chain, by, buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[static_cast<size_t> (c)].begin() + start);
    }
    return output;
}

Channels delayed (const Channels& input, int latency)
{
    Channels output;
    for (const auto& channel : input)
    {
        std::vector<float> shifted (channel.size(), 0.0f);
        std::copy (channel.begin(), channel.end() - latency, shifted.begin() + latency);
        output.push_back (shifted);
    }
    return output;
}

int correlationPeakLag (const std::vector<float>& input, const std::vector<float>& output)
{
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag < 400; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 4800; i + static_cast<size_t> (lag) < output.size(); ++i)
            sum += static_cast<double> (input[i]) * output[i + static_cast<size_t> (lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

double largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::fmax (largest, std::fabs (static_cast<double> (signal[i]) - signal[i - 1]));
    return largest;
}
} // namespace

//==============================================================================================================
TEST (Chain, DefaultsGiveTheFixedStagesGain)
{
    for (double f : { 80.0, 440.0, 1000.0, 3320.0, 8000.0 })
    {
        ChainHarness chain;
        EXPECT_NEAR (chainGainDb (chain, f), testsupport::toDb (std::abs (mainPath (f)) * outputStageGain), 0.03) << f << " Hz";
    }
}

TEST (Chain, ReportsItsLatencyAndOutputLinesUpWithIt)
{
    ChainHarness chain;
    const int latency = chain.processor.getLatencySamples();
    EXPECT_EQ (latency, 72 - 1 + static_cast<int> (std::lround (juce::dsp::Oversampling<float> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false).getLatencyInSamples())));

    const auto input = noise (48000, 0.01f);
    EXPECT_NEAR (correlationPeakLag (input, chain.processMono (input)[0]), latency, 1);
}

TEST (Chain, LatencyIsReportedOnlyWhenItChanges)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
    } listener;

    TavoneBassAudioProcessor processor;
    processor.addListener (&listener);
    processor.prepareToPlay (44100.0, 256);
    const int at44 = processor.getLatencySamples();
    processor.prepareToPlay (44100.0, 256);
    processor.prepareToPlay (44100.0, 1024);
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (processor.getLatencySamples(), at44);

    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (listener.latencyChanges, 2);
    EXPECT_EQ (processor.getLatencySamples(), at44 + (144 - 66));
    processor.removeListener (&listener);
}

//==============================================================================================================
TEST (Chain, BypassedOutputIsTheInputDelayedByTheLatencyAndTheMetersHold)
{
    for (auto by : { BypassBy::parameter, BypassBy::host })
    {
        ChainHarness chain;
        chain.processMono (noise (24000, 0.5f));
        const float inLevel = chain.processor.getInputMeter().levelDb.load();
        const float outLevel = chain.processor.getOutputMeter().levelDb.load();
        const int latency = chain.processor.getLatencySamples();

        // Entering bypass fades for 0.02 s; from then on the delayed input alone leaves.
        if (by == BypassBy::parameter)
            chain.set ("BYPASS", 1.0f);
        processBypassed (chain, by, Channels (2, std::vector<float> (1024, 0.0f)));
        const float fadedInLevel = chain.processor.getInputMeter().levelDb.load();

        const Channels input { noise (5000, 0.9f, 2), noise (5000, 0.9f, 3) };
        const auto output = processBypassed (chain, by, input, 300);
        for (size_t c = 0; c < 2; ++c)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output[c][static_cast<size_t> (i)], 0.0f) << i;   // the fade's silent input, delayed
            for (size_t i = static_cast<size_t> (latency); i < input[c].size(); ++i)
                ASSERT_EQ (output[c][i], input[c][i - static_cast<size_t> (latency)]) << c << ", " << i;
        }
        EXPECT_EQ (chain.processor.getInputMeter().levelDb.load(), fadedInLevel);
        EXPECT_NE (fadedInLevel, inLevel);
        EXPECT_NE (chain.processor.getOutputMeter().levelDb.load(), outLevel);
        EXPECT_EQ (chain.processor.getLatencySamples(), latency);
    }
}

TEST (Chain, BroadbandAlignmentIsTheSameBypassedAndActive)
{
    const auto input = noise (48000, 0.01f);

    ChainHarness active;
    const int latency = active.processor.getLatencySamples();
    EXPECT_NEAR (correlationPeakLag (input, active.processMono (input)[0]), latency, 1);

    ChainHarness bypassed;
    bypassed.set ("BYPASS", 1.0f);
    bypassed.processor.prepareToPlay (rate, 512);   // bypassed from the start: no fade
    const auto output = bypassed.processMono (input);
    EXPECT_EQ (output, delayed ({ input, input }, latency));
    EXPECT_EQ (correlationPeakLag (input, output[0]), latency);
}

TEST (Chain, SwitchingBypassNeverClicks)
{
    const double f = 100.0;
    const auto input = testsupport::sine (f, rate, 96000, 0.25);

    // The sine's largest step between neighbouring samples as it enters and as it leaves the active chain
    // (whose negative half is steeper), with a margin of 5 %.
    ChainHarness steady;
    const auto active = steady.processMono (input)[0];
    const double allowed = 1.05 * std::fmax (largestStep (input, 0, input.size()), largestStep (active, 5120, active.size()));

    // Chunks at which the bypass turns on and off: after full fades, and back before the fade has ended.
    const std::vector<std::pair<int, int>> toggles { { 20, 60 }, { 30, 31 }, { 40, 41 } };

    for (auto by : { BypassBy::parameter, BypassBy::host })
        for (auto [on, off] : toggles)
        {
            ChainHarness chain;
            Channels output (2, std::vector<float> (input.size()));
            juce::AudioBuffer<float> buffer (2, 512);
            const int numBlocks = static_cast<int> (input.size()) / 512;

            for (int b = 0; b < numBlocks; ++b)
            {
                const bool bypassed = b >= on && b < off;
                chain.set ("BYPASS", bypassed && by == BypassBy::parameter ? 1.0f : 0.0f);
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, input.data() + b * 512, 512);

                juce::MidiBuffer midi;
                if (bypassed && by == BypassBy::host)
                    chain.processor.processBlockBypassed (buffer, midi);
                else
                    chain.processor.processBlock (buffer, midi);

                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512, output[0].begin() + b * 512);
            }

            const auto from = static_cast<size_t> (10 * 512);
            const auto to = static_cast<size_t> (numBlocks * 512);
            EXPECT_LT (largestStep (output[0], from, to), allowed) << "on " << on << ", off " << off;
            EXPECT_GT (rms (output[0], from, to), 0.1);
        }
}

TEST (Chain, LeavingBypassHoldsTheDryInputWhileTheLimiterRefills)
{
    ChainHarness chain;
    chain.set ("BYPASS", 1.0f);
    chain.processor.prepareToPlay (rate, 512);
    const int latency = chain.processor.getLatencySamples();
    chain.processMono (std::vector<float> (2048, 0.5f));

    chain.set ("BYPASS", 0.0f);
    const auto after = chain.processMono (std::vector<float> (2048, 0.5f))[0];

    // The restarted limiter is silent for lookahead - 1 = 71 samples: the delayed input stands in for it,
    // and the crossfade to the chain starts only then, one step of 1 / 960 per sample.
    for (size_t i = 0; i < 71; ++i)
        ASSERT_EQ (after[i], 0.5f) << i;
    for (size_t i = 71; i < 71 + 960; ++i)
        ASSERT_GT (after[i], 0.3f) << i;
    EXPECT_EQ (latency, chain.processor.getLatencySamples());
}

TEST (Chain, NothingAboveTheCeilingLeavesTheLimiter)
{
    const std::vector<std::pair<const char*, float>> settings[] = {
        { { "IN_GAIN", 10.0f } },
        { { "IN_GAIN", 10.0f }, { "SAT_DRIVE", 10.0f }, { "SAT_MIX", 10.0f }, { "LOW", 10.0f }, { "PRESENCIA", 10.0f },
          { "MID", 10.0f }, { "HIGH", 10.0f } },
        { { "IN_GAIN", 10.0f }, { "SAT_DRIVE", 10.0f }, { "SAT_SOLO", 1.0f }, { "SAT_TYPE", 1.0f }, { "PCOMP_MIX", 10.0f } },
        { { "LOW", 10.0f }, { "MID", 10.0f }, { "PCOMP_MIX", 10.0f }, { "OUT_GAIN", 7.0f } },
        { { "IN_GAIN", -10.0f }, { "HIGH", 10.0f }, { "SAT_MIX", 10.0f }, { "SAT_TYPE", 1.0f }, { "OUT_GAIN", -10.0f } },
    };

    for (const auto& setting : settings)
    {
        ChainHarness chain;
        float outGain = 0.0f;
        for (auto [id, value] : setting)
        {
            chain.set (id, value);
            if (juce::String (id) == "OUT_GAIN")
                outGain = value;
        }
        // In place before the preparation, as in a project a host loads: no knob moves while the test listens.
        chain.processor.prepareToPlay (rate, 512);

        std::vector<float> input = noise (48000, 1.0f, 5);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += 0.8f * std::sin (2.0f * 3.14159265f * 55.0f * static_cast<float> (i) / 48000.0f);

        const auto output = chain.process ({ input, noise (48000, 1.5f, 6) });
        const float bound = limiterCeiling * std::pow (10.0f, (1.2f * outGain - 2.0f) / 20.0f) * (1.0f + 1.0e-5f);
        float loudest = 0.0f;
        for (const auto& channel : output)
            for (float x : channel)
                loudest = std::fmax (loudest, std::fabs (x));
        EXPECT_LE (loudest, bound) << setting.size() << " settings, first " << setting.front().first;
        EXPECT_GT (loudest, 0.5f * bound);
    }
}

//==============================================================================================================
TEST (Chain, SaturationMixAddsTheVoicingBranchOnTopOfTheMainSignal)
{
    for (bool moderno : { false, true })
        for (double f : { 200.0, 1000.0, 2500.0 })
        {
            ChainHarness chain;
            chain.set ("SAT_MIX", 10.0f);
            chain.set ("SAT_TYPE", moderno ? 1.0f : 0.0f);
            const double expected = testsupport::toDb (std::abs (mainPath (f) + saturationBranch (moderno, f)) * outputStageGain);
            EXPECT_NEAR (chainGainDb (chain, f), expected, 0.03) << (moderno ? "Moderno " : "Hard Rock ") << f << " Hz";
        }

    ChainHarness half;
    half.set ("SAT_MIX", 5.0f);
    EXPECT_NEAR (chainGainDb (half, 1000.0),
                 testsupport::toDb (std::abs (mainPath (1000.0) + 0.5 * saturationBranch (false, 1000.0)) * outputStageGain), 0.03);
}

TEST (Chain, SoloReplacesTheSignalSkipsTheToneSectionAndAddsThreeDb)
{
    const double soloGain = std::pow (10.0, 0.15);
    for (double driveDb : { 0.0, 12.0 })
    {
        ChainHarness chain;
        chain.set ("SAT_SOLO", 1.0f);
        chain.set ("SAT_DRIVE", static_cast<float> (driveDb / 2.4));
        chain.set ("LOW", 10.0f);
        chain.set ("MID", -10.0f);
        chain.set ("PRESENCIA", -10.0f);
        const double expected = testsupport::toDb (std::abs (saturationBranch (false, 700.0, driveDb)) * soloGain * outputStageGain);
        EXPECT_NEAR (chainGainDb (chain, 700.0), expected, 0.03) << "drive " << driveDb << " dB";
    }
}

TEST (Chain, VoicingSwitchesAtTheNextChunk)
{
    ChainHarness chain;
    chain.set ("SAT_SOLO", 1.0f);
    const double f = 1000.0;
    const double soloAndOutput = std::pow (10.0, 0.15) * outputStageGain;

    EXPECT_NEAR (chainGainDb (chain, f), testsupport::toDb (std::abs (saturationBranch (false, f)) * soloAndOutput), 0.03);
    chain.set ("SAT_TYPE", 1.0f);
    EXPECT_NEAR (chainGainDb (chain, f), testsupport::toDb (std::abs (saturationBranch (true, f)) * soloAndOutput), 0.03);
}

TEST (Chain, AnIdleSaturationPathStopsAfterTwoSecondsAndFadesBackIn)
{
    // Two seconds after SAT_MIX went to 0 the path stops and holds its filter states. Resumed over silence, a
    // held state still rings; a path that kept running has long decayed.
    const auto resumeOverSilence = [] (double idleSeconds)
    {
        ChainHarness chain;
        const auto loud = static_cast<size_t> (idleSeconds * rate);
        chain.processMono (testsupport::sine (220.0, rate, loud, 0.5));
        chain.processMono (std::vector<float> (24000, 0.0f));
        chain.set ("SAT_MIX", 10.0f);
        const auto out = chain.processMono (std::vector<float> (2048, 0.0f));
        return rms (out[0], 0, out[0].size());
    };

    EXPECT_GT (resumeOverSilence (2.0), 1.0e-4);   // idle for 2.5 s in all: held
    EXPECT_LT (resumeOverSilence (1.0), 1.0e-7);   // idle for 1.5 s: still running through the silence

    // After the idle stop, raising SAT_MIX fades the branch in over 0.02 s: compare with a chain that never mixed.
    const auto input = testsupport::sine (1000.0, rate, 3 * 48000 + 4096, 0.001);
    const std::vector<float> head (input.begin(), input.begin() + 3 * 48000), tail (input.begin() + 3 * 48000, input.end());
    ChainHarness fading, dry;
    fading.processMono (head);
    dry.processMono (head);
    fading.set ("SAT_MIX", 10.0f);
    const auto withBranch = fading.processMono (tail)[0];
    const auto without = dry.processMono (tail)[0];

    std::vector<float> branch (withBranch.size());
    for (size_t i = 0; i < branch.size(); ++i)
        branch[i] = withBranch[i] - without[i];

    const double branchLevel = std::abs (saturationBranch (false, 1000.0)) * quiet * outputStageGain / std::sqrt (2.0);
    EXPECT_LT (rms (branch, 0, 200), 0.2 * branchLevel);
    // The ramp starts with the chunk and reaches the output through the limiter's 71-sample delay.
    EXPECT_NEAR (rms (branch, 71 + 440 - 48, 71 + 440 + 48) / branchLevel, 0.5, 0.05);
    EXPECT_NEAR (rms (branch, 2000, 2000 + 1920) / branchLevel, 1.0, 0.01);   // whole periods
}

//==============================================================================================================
// `render (hostBlock)` at the prepared size and at sizes that cut chunks elsewhere: all alike, bit for bit.
template <typename Render>
void expectSameAtEveryHostBlockSize (Render&& render)
{
    const auto reference = render (512);
    for (int hostBlock : { 1, 7, 64, 333, 1300, 4096 })
        EXPECT_EQ (render (hostBlock), reference) << hostBlock;
}

// Mixed or soloed, stereo or mono: the shortest chunks take other paths through the oversamplers (channels side by
// side) and must give what the long ones give.
TEST (Chain, ResultsDoNotDependOnTheHostBlockSize)
{
    struct Case
    {
        const char* name;
        int numChannels;
        bool solo;
    };
    for (const Case& setting : { Case { "stereo, mixed", 2, false }, Case { "stereo, soloed", 2, true }, Case { "mono, mixed", 1, false } })
    {
        SCOPED_TRACE (setting.name);
        const Channels stereo { noise (30000, 0.7f, 8), noise (30000, 0.7f, 9) };
        const Channels input (stereo.begin(), stereo.begin() + setting.numChannels);
        const auto render = [&] (int hostBlock)
        {
            ChainHarness chain (48000.0, 512, setting.numChannels);
            chain.set ("SAT_MIX", 6.0f);
            chain.set ("SAT_DRIVE", 4.0f);
            chain.set ("SAT_SOLO", setting.solo ? 1.0f : 0.0f);
            chain.set ("SAT_TYPE", setting.solo ? 1.0f : 0.0f);
            chain.set ("PRESENCIA", 4.0f);
            chain.set ("LOW", 3.0f);
            chain.set ("PCOMP_MIX", 5.0f);
            return chain.process (input, hostBlock);
        };

        expectSameAtEveryHostBlockSize (render);
    }
}

TEST (Chain, ControlsMovedMidStreamGiveTheSameResultsAtAnyHostBlockSize)
{
    // Every stage that follows a control moves here while the audio runs: its ramp starts and ends at different
    // places within the chunks for each host block size, and the stages' per-chunk passes must not notice.
    const Channels first { noise (15000, 0.7f, 11), noise (15000, 0.7f, 12) };
    const Channels second { noise (15000, 0.7f, 13), noise (15000, 0.7f, 14) };
    const auto render = [&] (int hostBlock)
    {
        ChainHarness chain (48000.0, 512);
        chain.set ("SAT_MIX", 6.0f);
        chain.set ("PRESENCIA", 4.0f);
        chain.set ("PCOMP_MIX", 5.0f);
        auto out = chain.process (first, hostBlock);

        const std::pair<const char*, float> moves[] { { "PRESENCIA", -3.0f }, { "LOW", 6.0f }, { "MID", -4.0f }, { "HIGH", 5.0f },
                                                      { "PCOMP_MIX", 9.0f }, { "SAT_TYPE", 1.0f }, { "SAT_DRIVE", 7.0f } };
        for (auto [id, value] : moves)
            chain.set (id, value);
        const auto rest = chain.process (second, hostBlock);
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert (out[c].end(), rest[c].begin(), rest[c].end());
        return out;
    };

    expectSameAtEveryHostBlockSize (render);
}

// The sound while controls move, locked bit for bit as the demo renders lock it with every control still: the
// tone controls, the saturation and the parallel compressor swept (each by a sine of its own) while a bass-like
// signal plays, set between host blocks whose sizes put the ramps at every position within the chunks, one-sample
// blocks among them. A change to the processor that should not change the sound must leave these hashes as they
// are; one that should, updates them (the failure prints them) and says why in its commit.
namespace
{
std::string sampleBitsHash (const Channels& channels)
{
    std::uint64_t hash = 14695981039346656037ull;   // FNV-1a over every sample's bits
    for (const auto& channel : channels)
        for (float x : channel)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 16).toStdString();
}

std::string movingControlsHash (double sampleRate, int numChannels)
{
    struct Sweep
    {
        const char* id;
        float low, high, cyclesPerSecond;
    };
    constexpr Sweep sweeps[] { { "LOW", -10.0f, 10.0f, 1.3f }, { "PRESENCIA", -10.0f, 10.0f, 0.9f }, { "MID", -10.0f, 10.0f, 1.7f },
                               { "HIGH", -10.0f, 10.0f, 2.3f }, { "PCOMP_MIX", 0.0f, 10.0f, 1.1f }, { "SAT_MIX", 0.0f, 10.0f, 0.7f },
                               { "SAT_DRIVE", 0.0f, 10.0f, 0.5f } };
    constexpr int hostBlocks[] { 256, 1, 37, 480, 100, 1, 1, 64 };

    ChainHarness chain (sampleRate, 512, numChannels);
    const auto length = static_cast<size_t> (2.0 * sampleRate);
    Channels input;
    for (int c = 0; c < numChannels; ++c)
    {
        auto signal = testsupport::sine (55.0, sampleRate, length, 0.4);
        const auto hiss = noise (length, 0.05f, 20u + static_cast<unsigned> (c));
        for (size_t i = 0; i < length; ++i)
            signal[i] = (c == 0 ? 1.0f : 0.8f) * signal[i] + hiss[i];
        input.push_back (std::move (signal));
    }

    Channels output (static_cast<size_t> (numChannels));
    size_t position = 0;
    for (int block = 0; position < length; ++block)
    {
        const double seconds = static_cast<double> (position) / sampleRate;
        for (const auto& sweep : sweeps)
            chain.set (sweep.id, sweep.low + (sweep.high - sweep.low) * 0.5f * (1.0f + static_cast<float> (std::sin (2.0 * testsupport::pi * sweep.cyclesPerSecond * seconds))));

        const auto n = std::min (length - position, static_cast<size_t> (hostBlocks[block % static_cast<int> (std::size (hostBlocks))]));
        Channels piece;
        for (const auto& channel : input)
            piece.emplace_back (channel.begin() + static_cast<std::ptrdiff_t> (position), channel.begin() + static_cast<std::ptrdiff_t> (position + n));
        const auto processed = chain.process (piece, static_cast<int> (n));
        for (size_t c = 0; c < processed.size(); ++c)
            output[c].insert (output[c].end(), processed[c].begin(), processed[c].end());
        position += n;
    }
    return sampleBitsHash (output);
}
} // namespace

TEST (Chain, MovingControlsSoundBitForBitAsRecorded)
{
    EXPECT_EQ (movingControlsHash (48000.0, 2), "a10c25cee97babc3");
    EXPECT_EQ (movingControlsHash (44100.0, 1), "490856d6df42693e");
}

TEST (Chain, MonoMatchesEachChannelOfIdenticalStereo)
{
    const auto signal = noise (20000, 0.6f, 10);
    ChainHarness mono (48000.0, 512, 1), stereo;
    for (auto* chain : { &mono, &stereo })
    {
        chain->set ("SAT_MIX", 7.0f);
        chain->set ("LOW", 6.0f);
        chain->set ("PRESENCIA", 5.0f);
        chain->set ("PCOMP_MIX", 3.0f);
    }
    const auto monoOut = mono.processMono (signal, 1);
    const auto stereoOut = stereo.processMono (signal, 2);
    EXPECT_EQ (monoOut[0], stereoOut[0]);
    EXPECT_EQ (stereoOut[0], stereoOut[1]);
}

TEST (Chain, RecoversFromNonFiniteAndHugeInput)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f, 3.0e38f };

    for (float poison : bad)
    {
        ChainHarness chain, reference;
        for (auto* c : { &chain, &reference })
        {
            c->set ("SAT_MIX", 5.0f);
            c->set ("LOW", 5.0f);
            c->set ("PRESENCIA", 5.0f);
            c->set ("PCOMP_MIX", 5.0f);
        }

        const auto clean = testsupport::sine (110.0, rate, 96000, 0.3);
        auto poisoned = clean;
        for (size_t i = 10000; i < 10512; i += 3)
            poisoned[i] = poison;

        const auto out = chain.processMono (poisoned);
        EXPECT_TRUE (allFinite (out)) << poison;
        EXPECT_TRUE (std::isfinite (chain.processor.getInputMeter().levelDb.load()));

        // Within a second of clean input the output is what a chain that never saw the fault gives.
        const auto expected = reference.processMono (clean);
        float worst = 0.0f;
        for (size_t i = 10512 + 48000; i < out[0].size(); ++i)
            worst = std::fmax (worst, std::fabs (out[0][i] - expected[0][i]));
        EXPECT_LT (worst, 1.0e-3f) << poison;
    }
}

// While the chain runs, subnormal numbers count as zero (a decaying tail's last bits would cost many times the
// usual arithmetic): subnormal input plays as silence, and the host's thread gets back what it had set.
TEST (Chain, SubnormalInputPlaysAsSilenceAndTheHostsThreadIsLeftAsItWas)
{
    const bool hostFlushed = juce::FloatVectorOperations::areDenormalsDisabled();
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

    ChainHarness chain;
    for (const char* id : { "SAT_MIX", "LOW", "PRESENCIA", "PCOMP_MIX" })
        chain.set (id, 5.0f);
    auto input = noise (4800, 1.0f, 7);
    for (auto& x : input)
        x *= 1.0e-38f;   // below the smallest normal number

    const auto output = chain.processMono (input);
    const bool flushedAfter = juce::FloatVectorOperations::areDenormalsDisabled();
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (hostFlushed);

    EXPECT_FALSE (flushedAfter);
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_EQ (channel[i], 0.0f) << i;
}

TEST (Chain, LeavesAudioUntouchedBeforeThePreparation)
{
    TavoneBassAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 700);
    juce::MidiBuffer midi;
    for (int i = 0; i < 700; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, -0.5f);
    }
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 699), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 0), -0.5f);
}

namespace
{
float maxAbs (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (float x : signal)
        peak = std::max (peak, std::abs (x));
    return peak;
}

// A setting with every stage busy, prepared after it is set.
void prepareBusySetting (ChainHarness& chain)
{
    for (const auto& [id, value] : { std::pair { "IN_GAIN", 4.0f }, { "OUT_GAIN", -3.0f }, { "LOW", 5.0f }, { "PRESENCIA", 5.0f },
                                     { "MID", -4.0f }, { "HIGH", 3.0f }, { "SAT_DRIVE", 6.0f }, { "SAT_MIX", 4.0f }, { "PCOMP_MIX", 6.0f } })
        chain.set (id, value);
    chain.playThenPrepare();
}
} // namespace

// A new instance's gains start at 0 and reach their targets after one ramp: its first notes fade in.
TEST (Chain, AFreshChainFadesInOverOneRamp)
{
    ChainHarness fresh, played;
    played.playThenPrepare();
    const auto signal = testsupport::sine (110.0, rate, 24000, 0.01);
    const auto first = fresh.processMono (signal)[0];
    const auto settled = played.processMono (signal)[0];

    const auto latency = static_cast<size_t> (fresh.processor.getLatencySamples());
    const auto ramp = static_cast<size_t> (0.02 * rate);
    EXPECT_LT (rms (first, latency, latency + ramp / 2), 0.3 * rms (settled, latency, latency + ramp / 2));
    EXPECT_LT (rms (first, latency + ramp / 2, latency + ramp), rms (settled, latency + ramp / 2, latency + ramp));
    // Past both gains' ramps the two differ only by what the fade left in the filters' memory.
    for (size_t i = latency + 4 * ramp; i < signal.size(); ++i)
        ASSERT_NEAR (first[i], settled[i], 1.0e-3f * 0.01f) << i;
}

// After a preparation the gains and tone controls stand at their values, and the parallel compressor comes in
// from rest: out, its threshold at -14 dB and no makeup, ramping to the knob's setting in 0.02 s (the ramp of the
// single-precision 0.02, 959 steps at 48 kHz). Below the knee the compressor leaves the level alone, so the
// output is the dry chain's times 1 + active * (makeup - 1), each ramping linearly from rest.
void expectTheMakeupRampsInFromRest (ChainHarness& withCompressor, ChainHarness& dry)
{
    const auto signal = testsupport::sine (1000.0, rate, 9600, 0.01);
    const auto compressed = withCompressor.processMono (signal)[0];
    const auto reference = dry.processMono (signal)[0];

    const auto limiterDelay = static_cast<size_t> (std::lround (0.0015 * rate)) - 1;
    const int steps = static_cast<int> (std::floor (static_cast<double> (0.02f) * rate));
    ASSERT_EQ (steps, 959);
    const double fullMakeupDb = 9.0;
    for (size_t i = limiterDelay; i < compressed.size(); ++i)
    {
        if (std::abs (reference[i]) < 1.0e-3f)
            continue;
        const double step = std::min<double> (static_cast<double> (i - limiterDelay) + 1.0, steps) / steps;
        const double expectedGain = 1.0 + step * (std::pow (10.0, step * fullMakeupDb / 20.0) - 1.0);
        ASSERT_NEAR (compressed[i] / reference[i], expectedGain, 1.0e-4 * expectedGain) << "sample " << i;
    }
}

TEST (Chain, AfterAPreparationTheParallelCompressorFadesInFromRest)
{
    ChainHarness withCompressor, dry;
    withCompressor.set ("PCOMP_MIX", 10.0f);
    withCompressor.playThenPrepare();
    dry.playThenPrepare();
    expectTheMakeupRampsInFromRest (withCompressor, dry);
}

// A host's reset (and LV2's reactivation) does to the state what a preparation does: the same fade-in of the
// compressor, and a render bit for bit that of a freshly prepared processor at the same values.
TEST (Chain, APreparationAtAnotherRateDesignsTheStillToneControlsAgain)
{
    // The same still settings, played at 48 kHz and then prepared at 96 kHz, must sound as a chain prepared at
    // 96 kHz from the start: no design made for the old rate may survive the preparation.
    ChainHarness moved (48000.0, 512), fresh (96000.0, 512);
    for (auto* chain : { &moved, &fresh })
    {
        chain->set ("LOW", -7.0f);
        chain->set ("PRESENCIA", 5.0f);
        chain->set ("MID", 3.0f);
        chain->set ("HIGH", -4.0f);
    }
    moved.processMono (testsupport::sine (55.0, 48000.0, 48000, 0.5));
    moved.rate = 96000.0;
    moved.playThenPrepare();
    fresh.playThenPrepare();

    const auto signal = testsupport::sine (80.0, 96000.0, 48000, 0.5);
    EXPECT_EQ (moved.processMono (signal), fresh.processMono (signal));
}

TEST (Chain, ResetDoesWhatAPreparationDoes)
{
    ChainHarness reset, prepared, dry;
    const auto loud = testsupport::sine (55.0, rate, 48000, 1.0);
    for (auto* chain : { &reset, &prepared })
    {
        prepareBusySetting (*chain);
        chain->processMono (loud);
    }
    {
        const testsupport::ScopedAllocationCount count;
        reset.processor.reset();
        EXPECT_EQ (count.allocations(), 0);
    }
    prepared.processor.prepareToPlay (rate, 512);

    EXPECT_EQ (maxAbs (reset.processMono (std::vector<float> (4800, 0.0f))[0]), 0.0f);
    prepared.processMono (std::vector<float> (4800, 0.0f));
    const auto signal = testsupport::sine (110.0, rate, 24000, 0.3);
    const auto afterReset = reset.processMono (signal);
    const auto afterPreparation = prepared.processMono (signal);
    ASSERT_GT (maxAbs (afterReset[0]), 0.1f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ (afterReset[c][i], afterPreparation[c][i]) << "channel " << c << ", sample " << i;

    ChainHarness compressor;
    compressor.set ("PCOMP_MIX", 10.0f);
    for (auto* chain : { &compressor, &dry })
    {
        chain->processMono (loud);
        chain->processor.reset();
    }
    expectTheMakeupRampsInFromRest (compressor, dry);
}

TEST (Chain, MidiPassesUnchanged)
{
    ChainHarness chain;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 10);
    chain.processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 40);
}

//==============================================================================================================
TEST (Chain, TheAllocationCountSeesTheFrameworksBuffers)
{
    const testsupport::ScopedAllocationCount count;
    const juce::AudioBuffer<float> buffer (2, 64);
    EXPECT_GE (count.allocations(), 1);
}

// `prepared` 0 is a host that announces no block size; the chain then takes any block in chunks of its own.
TEST (Chain, ProcessingAllocatesNothing)
{
    for (int prepared : { 512, 64, 0 })
    {
        ChainHarness chain (44100.0, prepared);
        chain.set ("SAT_MIX", 6.0f);
        chain.set ("PRESENCIA", 8.0f);
        chain.set ("LOW", 7.0f);
        chain.set ("MID", 3.0f);
        chain.set ("PCOMP_MIX", 5.0f);
        const auto input = noise (4096, 0.8f);
        juce::AudioBuffer<float> buffer (2, 2000);
        juce::MidiBuffer midi;

        for (int hostBlock : { prepared, 0, 1, 17, 333, 2000 })
        {
            buffer.setSize (2, hostBlock, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data(), hostBlock);

            const testsupport::ScopedAllocationCount count;
            for (int repeat = 0; repeat < 8; ++repeat)
            {
                chain.set ("SAT_TYPE", static_cast<float> (repeat % 2));
                chain.set ("BYPASS", repeat == 5 ? 1.0f : 0.0f);
                if (repeat == 7)
                    chain.processor.processBlockBypassed (buffer, midi);
                else
                    chain.processor.processBlock (buffer, midi);
            }
            EXPECT_EQ (count.allocations(), 0) << "prepared " << prepared << ", host block " << hostBlock;
        }
    }
}

TEST (Chain, FiniteAtEverySampleRateAndBlockSize)
{
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int blockSize : { 1, 32, 441, 4096 })
        {
            ChainHarness chain (sampleRate, blockSize);
            chain.set ("IN_GAIN", 10.0f);
            chain.set ("SAT_MIX", 10.0f);
            chain.set ("PRESENCIA", 10.0f);
            chain.set ("LOW", 10.0f);
            chain.set ("PCOMP_MIX", 10.0f);
            const auto out = chain.process ({ noise (8192, 1.0f), noise (8192, 1.0f, 4) });
            EXPECT_TRUE (allFinite (out)) << sampleRate << " Hz, " << blockSize;
            EXPECT_GT (rms (out[0], 4096, 8192), 0.01) << sampleRate << " Hz, " << blockSize;
        }
}

// From telephone rates to 384 kHz, both voicings with the saturation path running and every tone control at
// either extreme play a bass note within a few dB of the same setting at 44.1 kHz: no filter is designed above
// the Nyquist frequency, and nothing goes non-finite (the harness checks the guard never trips).
TEST (Chain, EveryRateFromEightTo384KilohertzPlaysTheSameNote)
{
    constexpr double note = 82.41;   // the open E string
    const auto levelDb = [note] (double sampleRate, float voicing, float tone)
    {
        ChainHarness chain (sampleRate, 512, 1);
        chain.set ("SAT_TYPE", voicing);
        chain.set ("SAT_DRIVE", 5.0f);
        chain.set ("SAT_MIX", 10.0f);
        for (const char* id : { "LOW", "PRESENCIA", "MID", "HIGH" })
            chain.set (id, tone);
        const auto length = static_cast<size_t> (sampleRate / 2.0);
        const auto out = chain.processMono (testsupport::sine (note, sampleRate, length, 0.3), 1);
        EXPECT_TRUE (allFinite (out)) << sampleRate << " Hz";
        return testsupport::toDb (rms (out[0], length / 2, length));
    };

    for (float voicing : { 0.0f, 1.0f })
        for (float tone : { -10.0f, 10.0f })
        {
            const double reference = levelDb (44100.0, voicing, tone);
            for (double sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0, 352800.0, 384000.0 })
                EXPECT_NEAR (levelDb (sampleRate, voicing, tone), reference, 3.0)
                    << sampleRate << " Hz, voicing " << voicing << ", tone controls at " << tone;
        }
}

// No control can set a non-finite value, but a host can hand one to a parameter directly (the framework lets it
// through to the value the chain reads): the chain then plays that parameter's default, sample for sample,
// instead of going silent.
TEST (Chain, ANonFiniteParameterValuePlaysAsItsDefault)
{
    const auto signal = testsupport::sine (110.0, rate, 24000, 0.3);
    ChainHarness reference;
    reference.set ("SAT_MIX", 4.0f);
    const auto expected = reference.processMono (signal);

    for (const char* id : { "LOW", "PRESENCIA", "MID", "HIGH", "IN_GAIN", "OUT_GAIN", "SAT_DRIVE", "PCOMP_MIX", "SAT_TYPE", "SAT_SOLO", "BYPASS" })
    {
        ChainHarness chain;
        chain.set ("SAT_MIX", 4.0f);
        chain.processor.parameters.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (chain.processMono (signal), expected) << id;
    }
}
