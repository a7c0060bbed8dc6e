// Cost of the signal chain per sample, stereo (and mono) at 48 kHz in 256-sample blocks, for the settings musicians
// use most, against the two 4x oversamplers alone on a stereo block: the chain's own overhead shows as the ratio
// "vs_oversamplers".
// While controls move, what decides dropouts is the worst block: the automation cases also report the 99th
// percentile of the block times against the oversamplers' mean ("p99_vs_oversamplers").
#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <type_traits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpBlocks = static_cast<int> (3.0 * sampleRate / blockSize);   // past both 2 s idle rules

using Settings = std::vector<std::pair<const char*, float>>;

// How the controls move while the chain runs: not at all; once a block, as a host sends automation at block
// boundaries; or every sample, as a host that splits its blocks at each point of a ramp (the worst case: the
// chain then runs one sample at a time and every smoother and band follows the ramp). Steady controls in
// one-sample blocks tell the cost of the calls themselves from the cost of the moving controls.
enum class Automation
{
    none,
    everyBlock,
    everySample,
    noneInOneSampleBlocks
};

// The automated controls, each swept over its range by a slow sine of its own (about two seconds a cycle).
struct AutomatedControl
{
    const char* id;
    float low, high;
};
constexpr AutomatedControl automatedControls[] { { "LOW", -10.0f, 10.0f }, { "PRESENCIA", -10.0f, 10.0f }, { "MID", -10.0f, 10.0f },
                                                  { "HIGH", -10.0f, 10.0f }, { "PCOMP_MIX", 0.0f, 10.0f } };
constexpr double automationCycleSeconds = 2.0;

// The automated controls' sweeps over one block: each control's normalised value at every sample, worked out ahead
// of the block (what a host hands its wrapper, a value for a parameter at a sample, is the host's own work), then
// set as a host's wrapper sets it on the audio thread, inside the measured time: the value, then the parameter's
// listeners.
class Sweep
{
public:
    explicit Sweep (TavoneBassAudioProcessor& processor)
    {
        for (size_t c = 0; c < std::size (automatedControls); ++c)
            parameters[c] = processor.parameters.getParameter (automatedControls[c].id);
    }

    // The values for the `numSamples` samples from sample `position` on.
    void plan (juce::int64 position, int numSamples)
    {
        values.resize (static_cast<size_t> (numSamples));
        for (int i = 0; i < numSamples; ++i)
            for (size_t c = 0; c < std::size (automatedControls); ++c)
            {
                const auto& control = automatedControls[c];
                const double phase = static_cast<double> (position + i) / (automationCycleSeconds * sampleRate) + 0.2 * static_cast<double> (c);
                const auto value = control.low + (control.high - control.low) * 0.5f * (1.0f + static_cast<float> (std::sin (2.0 * 3.14159265358979 * phase)));
                values[static_cast<size_t> (i)][c] = parameters[c]->convertTo0to1 (value);
            }
    }

    // Every automated control to its value at sample `i` of the planned block.
    void apply (int i)
    {
        for (size_t c = 0; c < std::size (automatedControls); ++c)
        {
            const float normalised = values[static_cast<size_t> (i)][c];
            parameters[c]->setValue (normalised);
            parameters[c]->sendValueChangedMessageToListeners (normalised);
        }
    }

private:
    std::array<juce::RangedAudioParameter*, std::size (automatedControls)> parameters {};
    std::vector<std::array<float, std::size (automatedControls)>> values;
};

// Runs one block through the chain, moving the controls as `automation` says, to the values `sweep` planned for it.
void processMoving (TavoneBassAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                    Automation automation, Sweep& sweep)
{
    if (automation == Automation::everySample || automation == Automation::noneInOneSampleBlocks)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (automation == Automation::everySample)
                sweep.apply (i);
            juce::AudioBuffer<float> oneSample (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), i, 1);
            processor.processBlock (oneSample, midi);
        }
        return;
    }
    if (automation == Automation::everyBlock)
        sweep.apply (0);
    processor.processBlock (buffer, midi);
}

// Plans the sweep for the block from `position` on and moves `position` past it.
void planBlock (Sweep& sweep, Automation automation, juce::int64& position)
{
    if (automation == Automation::everySample || automation == Automation::everyBlock)
        sweep.plan (position, automation == Automation::everySample ? blockSize : 1);
    position += blockSize;
}

juce::AudioBuffer<float> bassLikeBlock()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = 0.4f * std::sin (2.0f * 3.14159265f * 55.0f * static_cast<float> (i) / 48000.0f) + noise (random);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, 0.9f * x);
    }
    return buffer;
}

// Two oversamplers' round trips on one block, as the chain runs them: the framework's class, the yardstick of
// every figure here, or the project's own.
template <typename Oversampler>
struct OversamplerPair
{
    Oversampler first, second;

    template <typename... Arguments>
    explicit OversamplerPair (Arguments... arguments) : first (arguments...), second (arguments...)
    {
    }

    // The framework's class takes its own block type, the project's a span of the same channels.
    void process (juce::AudioBuffer<float>& buffer)
    {
        if constexpr (std::is_same_v<Oversampler, tavone::dsp::HalfBandOversampler>)
            processBlock (tavone::dsp::ChannelSpan { buffer.getArrayOfWritePointers(), static_cast<size_t> (buffer.getNumChannels()),
                                                     static_cast<size_t> (buffer.getNumSamples()) });
        else
            processBlock (juce::dsp::AudioBlock<float> (buffer));
    }

    template <typename Block>
    void processBlock (Block block)
    {
        for (auto* oversampler : { &first, &second })
        {
            oversampler->processSamplesUp (block);
            oversampler->processSamplesDown (block);
        }
    }
};

struct FrameworkOversamplers : OversamplerPair<juce::dsp::Oversampling<float>>
{
    using Oversampler = juce::dsp::Oversampling<float>;

    FrameworkOversamplers() : OversamplerPair (size_t { 2 }, size_t { 2 }, Oversampler::filterHalfBandFIREquiripple, true, false)
    {
        first.initProcessing (blockSize);
        second.initProcessing (blockSize);
    }
};

struct ProjectOversamplers : OversamplerPair<tavone::dsp::HalfBandOversampler>
{
    ProjectOversamplers() : OversamplerPair (size_t { 2 }, size_t { blockSize }) {}
};

void report (benchmark::State& state)
{
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

// Times `runBlock` on a copy of `source` in every iteration against the framework's two oversamplers on the same
// block (in stereo) right after it, so that both see the same machine state and the ratio "vs_oversamplers" stays
// steady when the machine's speed drifts; `beforeBlock` runs ahead of each block, outside the time. With
// `reportWorstBlocks`, also the 99th percentile of the block times.
template <typename RunBlock, typename BeforeBlock>
void measureAgainstOversamplers (benchmark::State& state, const juce::AudioBuffer<float>& source, RunBlock&& runBlock, bool reportWorstBlocks,
                                 BeforeBlock&& beforeBlock)
{
    juce::AudioBuffer<float> stereoSource (2, blockSize);
    for (int c = 0; c < 2; ++c)
        stereoSource.copyFrom (c, 0, source, std::min (c, source.getNumChannels() - 1), 0, blockSize);
    FrameworkOversamplers oversamplers;
    juce::AudioBuffer<float> buffer (2, blockSize), reference (2, blockSize);
    double runNanoseconds = 0.0, oversamplerNanoseconds = 0.0;
    std::vector<double> blockNanoseconds;
    blockNanoseconds.reserve (1 << 20);
    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        reference.makeCopyOf (stereoSource, true);
        beforeBlock();

        const auto start = Clock::now();
        runBlock (buffer);
        const auto runEnd = Clock::now();
        oversamplers.process (reference);
        const auto oversamplersEnd = Clock::now();

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (reference.getReadPointer (0));
        const std::chrono::duration<double, std::nano> runTime = runEnd - start, oversamplerTime = oversamplersEnd - runEnd;
        runNanoseconds += runTime.count();
        oversamplerNanoseconds += oversamplerTime.count();
        if (blockNanoseconds.size() < blockNanoseconds.capacity())
            blockNanoseconds.push_back (runTime.count());
        state.SetIterationTime (runTime.count() * 1.0e-9);
    }

    report (state);
    state.counters["vs_oversamplers"] = runNanoseconds / oversamplerNanoseconds;
    if (reportWorstBlocks && ! blockNanoseconds.empty())
    {
        const auto p99 = blockNanoseconds.begin() + static_cast<std::ptrdiff_t> (0.99 * static_cast<double> (blockNanoseconds.size() - 1));
        std::nth_element (blockNanoseconds.begin(), p99, blockNanoseconds.end());
        const double oversamplerMean = oversamplerNanoseconds / static_cast<double> (state.iterations());
        state.counters["p99_vs_oversamplers"] = *p99 / oversamplerMean;
    }
}

// What plays while the chain is measured: the bass-like block, or digital silence after the bass-like block has
// played: once every tail has died away (PRESENCIA's slow follower, the last, within about 44 s), or from 5 s after
// the playing stopped (measured over the second that follows: a fixed count of blocks).
enum class Input
{
    bass,
    silenceAfterTails,
    silenceAfterPlaying
};
constexpr double tailsDieWithinSeconds = 50.0;
constexpr double silenceBeforeMeasuringSeconds = 5.0;
constexpr int blocksInASecond = static_cast<int> (sampleRate / blockSize);

// A stereo (2) or mono (1) processor, as a host lays out its buses.
enum class Layout
{
    stereo = 2,
    mono = 1
};

void chain (benchmark::State& state, const Settings& settings, Automation automation = Automation::none, Input input = Input::bass,
            Layout layout = Layout::stereo)
{
    TavoneBassAudioProcessor processor;
    const int numChannels = static_cast<int> (layout);
    if (layout == Layout::mono)
    {
        TavoneBassAudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::mono());
        buses.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (buses);
    }
    for (auto [id, value] : settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> source (numChannels, blockSize);
    const auto stereoSource = bassLikeBlock();
    for (int c = 0; c < numChannels; ++c)
        source.copyFrom (c, 0, stereoSource, c, 0, blockSize);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    Sweep sweep (processor);
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        buffer.makeCopyOf (source, true);
        planBlock (sweep, automation, position);
        processMoving (processor, buffer, midi, automation, sweep);
    }

    juce::AudioBuffer<float> silence (numChannels, blockSize);
    silence.clear();
    const double silentSeconds = input == Input::silenceAfterTails     ? tailsDieWithinSeconds
                                 : input == Input::silenceAfterPlaying ? silenceBeforeMeasuringSeconds
                                                                       : 0.0;
    for (int i = 0; i < static_cast<int> (silentSeconds * sampleRate / blockSize); ++i)
    {
        buffer.makeCopyOf (silence, true);
        planBlock (sweep, automation, position);
        processMoving (processor, buffer, midi, automation, sweep);
    }

    measureAgainstOversamplers (
        state, input == Input::bass ? source : silence, [&] (juce::AudioBuffer<float>& block) { processMoving (processor, block, midi, automation, sweep); },
        automation != Automation::none, [&] { planBlock (sweep, automation, position); });
}

void oversamplersAlone (benchmark::State& state)
{
    FrameworkOversamplers oversamplers;
    const auto source = bassLikeBlock();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        oversamplers.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    report (state);
}

// The project's own pair, against the framework's.
void projectOversamplersAlone (benchmark::State& state)
{
    ProjectOversamplers oversamplers;
    measureAgainstOversamplers (
        state, bassLikeBlock(), [&] (juce::AudioBuffer<float>& block) { oversamplers.process (block); }, false, [] {});
}

const Settings everythingActive { { "SAT_DRIVE", 6.0f }, { "SAT_MIX", 5.0f }, { "PCOMP_MIX", 5.0f }, { "LOW", 4.0f },
                                  { "PRESENCIA", 6.0f }, { "MID", -3.0f }, { "HIGH", 2.5f } };
} // namespace

BENCHMARK (oversamplersAlone);
BENCHMARK (projectOversamplersAlone)->UseManualTime();
BENCHMARK_CAPTURE (chain, all_defaults, Settings {})->UseManualTime();
BENCHMARK_CAPTURE (chain, everything_active, everythingActive)->UseManualTime();
BENCHMARK_CAPTURE (chain, saturation_solo, Settings { { "SAT_SOLO", 1.0f }, { "SAT_DRIVE", 5.0f } })->UseManualTime();
BENCHMARK_CAPTURE (chain, automation_every_block, everythingActive, Automation::everyBlock)->UseManualTime();
BENCHMARK_CAPTURE (chain, automation_every_sample, everythingActive, Automation::everySample)->UseManualTime();
BENCHMARK_CAPTURE (chain, steady_in_one_sample_blocks, everythingActive, Automation::noneInOneSampleBlocks)->UseManualTime();
// Bypass takes so little time that reaching the minimum measured time would take minutes of oversampler
// references: a fixed count of blocks (about 2 s of work) measures it well enough.
BENCHMARK_CAPTURE (chain, bypass, Settings { { "BYPASS", 1.0f } })->UseManualTime()->Iterations (20000);
BENCHMARK_CAPTURE (chain, silent_input_after_the_tails, everythingActive, Automation::none, Input::silenceAfterTails)
    ->UseManualTime()
    ->Iterations (20000);
BENCHMARK_CAPTURE (chain, everything_active_mono, everythingActive, Automation::none, Input::bass, Layout::mono)->UseManualTime();
BENCHMARK_CAPTURE (chain, silent_input_5s_after_playing, everythingActive, Automation::none, Input::silenceAfterPlaying)
    ->UseManualTime()
    ->Iterations (blocksInASecond);
BENCHMARK_CAPTURE (chain, bypass_in_one_sample_blocks, Settings { { "BYPASS", 1.0f } }, Automation::noneInOneSampleBlocks)
    ->UseManualTime()
    ->Iterations (2000);
BENCHMARK_CAPTURE (chain, silent_input_in_one_sample_blocks, everythingActive, Automation::noneInOneSampleBlocks, Input::silenceAfterPlaying)
    ->UseManualTime()
    ->Iterations (blocksInASecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
