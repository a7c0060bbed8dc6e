#pragma once

#include "Parameters.h"
#include "chain/Effect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The host's side of the effect: buses and layouts, the saved state, the parameters read once a chunk, blocks cut
// into chunks the effect was prepared for, and the latency. The effect itself (the chain, bypass, the meters, the
// guard, silence at rest) is the core's (chain/Effect.h), which the product page runs too.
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
    float getLimiterGain() const noexcept { return effect.getLimiterGain(); }

    // How often the chain met a non-finite or overflowing state and restarted from silence since construction:
    // never, for ordinary input. For tools and tests, from any thread.
    int getNonFiniteGuardTrips() const noexcept { return effect.getNonFiniteGuardTrips(); }

    // Silence costs nothing: once the chain has come to rest in silence, chunks of +0 samples pass without running
    // it (they would come out as they did at rest and change nothing but its clocks), and tails that have died away
    // end after a few seconds of it (tavone::chain::Effect). Tests and benchmarks turn either off to compare, and
    // count the chunks passed (from any thread). Set between blocks, on the thread that runs them.
    void setSkipsSilence (bool shouldSkip) noexcept { effect.setSkipsSilence (shouldSkip); }
    void setEndsTails (bool shouldEnd) noexcept { effect.setEndsTails (shouldEnd); }
    juce::int64 getSkippedSilentChunks() const noexcept { return effect.getSkippedSilentChunks(); }

    // The four values the editor shows: level and clip flag after the input gain and after the output gain.
    const tavone::dsp::RmsClipFollower& getInputMeter() const noexcept { return effect.inputMeter; }
    const tavone::dsp::RmsClipFollower& getOutputMeter() const noexcept { return effect.outputMeter; }

    juce::AudioProcessorValueTreeState parameters;

private:
    tavone::chain::Effect effect;

    void processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    tavone::chain::Controls readControls() const noexcept;

    // Each parameter's value as the host and the editor set it, owned by `parameters`; read through plainValueOf.
    std::array<std::atomic<float>*, 12> parameterValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoneBassAudioProcessor)
};
