#pragma once

#include "Parameters.h"
#include "chain/SignalChain.h"
#include "dsp/FixedDelay.h"
#include "dsp/LinearSmoother.h"
#include "dsp/RmsClipFollower.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// The host's side of the effect: buses and layouts, the saved state, blocks cut into chunks the chain was
// prepared for, bypass and its crossfade, the meters, the guard against non-finite input, the latency, and silence
// passed without running the chain once it has come to rest. The sound itself is the chain's (chain/SignalChain.h).
class TavoneBassAudioProcessor final : public juce::AudioProcessor
{
public:
    TavoneBassAudioProcessor();
    ~TavoneBassAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Does to the state exactly what a preparation at the same rate does: the signal history cleared, the tone
    // controls at their values, the gains at their last targets, the parallel compressor at rest.
    void reset() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The output limiter's gain at the end of the last chunk (1 = not limiting), for tools and tests that judge a
    // setting. Read it between blocks on the thread that processes them.
    float getLimiterGain() const noexcept { return chain.limiter().gain; }

    // How often the chain met a non-finite or overflowing state and restarted from silence since construction:
    // never, for ordinary input. For tools and tests, from any thread.
    int getNonFiniteGuardTrips() const noexcept { return nonFiniteGuardTrips.load (std::memory_order_relaxed); }

    // Silence costs nothing: once the chain has come to rest in silence, chunks of +0 samples pass without running
    // it (they would come out as they did at rest and change nothing but its clocks). Tests and benchmarks turn that
    // off to compare, and count the chunks it passed (from any thread). Set between blocks, on the thread that runs
    // them.
    void setSkipsSilence (bool shouldSkip) noexcept { skipsSilence = shouldSkip; restPoint.valid = false; }
    juce::int64 getSkippedSilentChunks() const noexcept { return skippedSilentChunks.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;

    // The four values the editor shows: level and clip flag after the input gain and after the output gain.
    tavone::dsp::RmsClipFollower inputMeter;
    tavone::dsp::RmsClipFollower outputMeter;

private:
    using Controls = tavone::chain::Controls;

    void processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    Controls readControls() const noexcept;
    void clearSignalState() noexcept;
    bool hasNonFiniteState (const juce::AudioBuffer<float>& buffer) const noexcept;
    void delayInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void crossfadeWithDelayedInput (juce::AudioBuffer<float>& buffer) noexcept;

    // Rest in silence (see the .cpp): recognised after a chunk, then used to skip chunks.
    bool skipsSilentChunk (juce::AudioBuffer<float>& buffer) noexcept;
    template <typename Visit>
    void forEachState (Visit&& visit) const;
    void keepState() noexcept;
    bool stateKept() const noexcept;
    bool isSteady() const noexcept;

    // Each parameter's value as the host and the editor set it, owned by `parameters`; read through plainValueOf.
    std::array<std::atomic<float>*, 12> parameterValues {};

    int maxChunkSize = 0;
    double currentSampleRate = 44100.0;
    Controls chunkControls {};
    tavone::chain::SignalChain chain;
    tavone::chain::SignalChain::Paths chainPaths;

    // Bypass keeps time: the input, delayed by the reported latency, crossfades with the chain's output.
    tavone::dsp::FixedDelay bypassDelay;
    juce::AudioBuffer<float> delayedInput;
    tavone::dsp::LinearSmoother bypassFade;
    int bypassHoldSamples = 0;

    std::atomic<int> nonFiniteGuardTrips { 0 };

    struct RestPoint
    {
        bool valid = false;
        Controls controls;
        tavone::chain::SignalChain::Paths paths;
        int period = 0;
        std::array<float, 2> output {};
    };
    RestPoint restPoint;
    bool skipsSilence = true;
    std::vector<float> stateBeforeChunk;
    bool probingRest = false, limiterInputSteady = false;
    std::atomic<juce::int64> skippedSilentChunks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoneBassAudioProcessor)
};
