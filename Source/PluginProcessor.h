#pragma once

#include "Parameters.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FixedDelay.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/LinearSmoother.h"
#include "dsp/LookaheadPeakLimiter.h"
#include "dsp/RbjBiquad.h"
#include "dsp/RmsClipFollower.h"
#include "dsp/SoftKneeCompressor.h"
#include "dsp/SvfEqBand.h"
#include "dsp/ThreePoleFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // A parameter's plain value as the chain and the editor read it. No control can set a non-finite value, but a
    // host can still hand one over; it then reads as the parameter's default, so it plays and shows as that.
    static float plainValueOf (const std::atomic<float>* parameter) noexcept;

    // The XML of a saved state block, or nothing when the block is not one. Its text ends at the length field,
    // the end of the data or the first zero byte; it must be valid UTF-8 and hold no processing instruction but
    // its declaration: the framework's own reader runs past the end of broken UTF-8, and loops for ever on some
    // processing instructions.
    static std::unique_ptr<juce::XmlElement> xmlOfStateBlock (const void* data, int sizeInBytes);

    // Whether a saved state's `value` text is not wholly a number in the framework's syntax ("nan", "", "loud",
    // "3,5"): such a value is skipped on restore.
    static bool isUnreadableStateValue (const juce::var& value);

    // The output limiter's gain at the end of the last chunk (1 = not limiting), for tools and tests that judge a
    // setting. Read it between blocks on the thread that processes them.
    float getLimiterGain() const noexcept { return limiter.gain; }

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

private:
    using SvfEqBand = tavone::dsp::SvfEqBand;
    using RbjBiquad = tavone::dsp::RbjBiquad;
    using Oversampler = tavone::dsp::HalfBandOversampler;
    using LinearSmoother = tavone::dsp::LinearSmoother;

    // Each parameter's value as the host and the editor set it, owned by `parameters`; read through plainValueOf.
    std::atomic<float>* inGainParam = nullptr;
    std::atomic<float>* outGainParam = nullptr;
    std::atomic<float>* lowParam = nullptr;
    std::atomic<float>* presenciaParam = nullptr;
    std::atomic<float>* midParam = nullptr;
    std::atomic<float>* highParam = nullptr;
    std::atomic<float>* satTypeParam = nullptr;
    std::atomic<float>* satDriveParam = nullptr;
    std::atomic<float>* satMixParam = nullptr;
    std::atomic<float>* satSoloParam = nullptr;
    std::atomic<float>* pcompMixParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    int maxChunkSize = 0;
    double currentSampleRate = 44100.0;

    // Every control's plain value as a chunk reads it, once as the chunk starts: every stage of the chunk sees the
    // same values, and a chunk can tell whether it has the controls the chain came to rest with.
    struct Controls
    {
        float inGain, outGain, low, presencia, mid, high, satType, satDrive, satMix, satSolo, pcompMix, bypass;

        bool sameBitsAs (const Controls& other) const noexcept { return std::memcmp (this, &other, sizeof (Controls)) == 0; }
        bool needSaturation() const noexcept { return satSolo > ParamRanges::switchOnAbove || satMix > 0.0f; }
    };
    Controls chunkControls {};
    Controls readControls() const noexcept;

public:
    // The four values the editor shows: level and clip flag after the input gain and after the output gain.
    tavone::dsp::RmsClipFollower inputMeter;
    tavone::dsp::RmsClipFollower outputMeter;

private:
    // A path with nothing to do (saturation mixed out, compressor off) keeps running for two seconds, so that its
    // filters' and envelopes' tails die away, and then stops until it is needed again.
    struct IdleRule
    {
        static constexpr double secondsBeforeSkip = 2.0;
        double idleSeconds = 0.0;

        // Whether the rule's answer stays as it is while the path's need does: needed, or idle for good.
        bool isSteady() const noexcept { return idleSeconds <= 0.0 || idleSeconds > secondsBeforeSkip; }

        // Counts a chunk of `seconds`; whether the path may skip it.
        bool skips (bool needed, double seconds) noexcept
        {
            if (needed)
            {
                idleSeconds = 0.0;
                return false;
            }
            idleSeconds += seconds;
            return idleSeconds > secondsBeforeSkip;
        }
    };

    // The chain's state, in signal order. Per-sample tracks hold a stage's values for every sample of the current
    // chunk, sized in prepareToPlay.
    juce::dsp::Gain<float> inputGain;

    juce::AudioBuffer<float> satBuffer;
    IdleRule satIdle;
    juce::dsp::Gain<float> satDriveGain;
    std::array<tavone::dsp::FirstOrderFilter, 2> satHighPass;

    std::unique_ptr<Oversampler> preSatOversampler;
    std::array<SvfEqBand, 2> fixedLowBell;
    std::array<SvfEqBand, 2> fixedUpperBell;

    std::array<SvfEqBand, 2> satVoicingBell;
    std::unique_ptr<Oversampler> satOversampler;
    std::array<SvfEqBand, 2> satPostShelf;
    juce::dsp::Gain<float> satMixGain;
    std::vector<float> satMixTrack;   // the mix gain for every sample of the chunk

    LinearSmoother lowSmoother;
    std::array<RbjBiquad, 2> lowCutShelf;
    RbjBiquad::Angle lowShelfAngle;
    juce::AudioBuffer<float> lowBoostBuffer;
    std::array<tavone::dsp::ThreePoleFilter, 2> lowBoostFilter;
    tavone::dsp::SoftKneeCompressor lowBoostCompressor;
    struct
    {
        std::vector<float> knob, amplitude, b0, b1, b2, a1, a2;   // the cut shelf's designs
        std::vector<float> compressorGain;                        // the boost path's peaks, then its gains
        std::vector<float> boostGain, level;
    } lowTrack;

    // The knob positions the designs at the start of the LOW and PRESENCIA tracks were made for while both knobs
    // stood still (none after a ramp, or before the first chunk).
    struct SteadyDesign
    {
        float first = std::numeric_limits<float>::quiet_NaN();
        float second = std::numeric_limits<float>::quiet_NaN();

        bool holds (bool ramping, float firstNow, float secondNow) const noexcept
        {
            return ! ramping && tavone::dsp::sameValue (first, firstNow) && tavone::dsp::sameValue (second, secondNow);
        }

        void remember (bool ramping, float firstNow, float secondNow) noexcept
        {
            *this = ramping ? SteadyDesign {} : SteadyDesign { firstNow, secondNow };
        }
    };
    SteadyDesign toneDesigned;

    LinearSmoother presenciaSmoother;
    std::array<SvfEqBand, 2> presenceProbeShelf;
    tavone::dsp::EnvelopeFollower presenceFastFollower;
    tavone::dsp::EnvelopeFollower presenceSlowFollower;
    struct
    {
        std::vector<float> knob, probeGain, fastMeanSquare, slowMeanSquare, shelfDb, shelfGain;
    } presenceTrack;
    std::array<SvfEqBand, 2> presenceShelf;

    LinearSmoother midSmoother;
    LinearSmoother highSmoother;
    std::array<SvfEqBand, 2> midBell;
    std::array<SvfEqBand, 2> highBell;
    struct
    {
        std::vector<float> midDb, midGain, highDb, highGain;
    } midHighTrack;

    IdleRule pcompIdle;
    LinearSmoother pcompActive;
    LinearSmoother pcompThresholdDb;
    LinearSmoother pcompMakeupDb;
    tavone::dsp::SoftKneeCompressor parallelCompressor;
    struct
    {
        std::vector<float> active, thresholdDb, makeupGain, gain;
    } pcompTrack;

    tavone::dsp::LookaheadPeakLimiter limiter;
    juce::dsp::Gain<float> outputGain;

    // Bypass keeps time: the input, delayed by the reported latency, crossfades with the chain's output.
    tavone::dsp::FixedDelay bypassDelay;
    juce::AudioBuffer<float> delayedInput;
    LinearSmoother bypassFade;
    int bypassHoldSamples = 0;

    std::atomic<int> nonFiniteGuardTrips { 0 };

    // Which paths the last chunk ran: the idle rules and the solo switch decide.
    struct ChainPaths
    {
        bool saturating = false, soloed = false, compressing = false;

        bool sameAs (const ChainPaths& other) const noexcept
        {
            return saturating == other.saturating && soloed == other.soloed && compressing == other.compressing;
        }
    };
    ChainPaths chainPaths;

    // Rest is recognised by what the chain does with silence: a chunk of +0 samples that left every recursion's
    // and history's state with the bits it had (`forEachChainState`), gave the limiter one steady value per channel
    // and the output another, and moved no control, fade or idle rule, shows a state the chain keeps in silence.
    // Flushing to zero ends most tails at +0; but a recursion whose every update has fallen below the smallest
    // normal number stops where it is (near 1e-37) and holds there, and such a filter keeps giving a value that
    // small. Every chunk of +0 samples whose length is a multiple of `period` (the chunks so found can only repeat a
    // cycle that fits them all) then gives `output` again and leaves every state as it is, but for the limiter's
    // clock, the bypass delay's position and the idle rules' time: it is not run.
    struct RestPoint
    {
        bool valid = false;
        Controls controls;
        ChainPaths paths;
        int period = 0;
        std::array<float, 2> output {};
    };
    RestPoint restPoint;
    bool skipsSilence = true;
    std::vector<float> stateBeforeChunk;
    bool probingRest = false, limiterInputSteady = false;
    std::atomic<juce::int64> skippedSilentChunks { 0 };

    void processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    bool skipsSilentChunk (juce::AudioBuffer<float>& buffer) noexcept;
    template <typename Visit>
    void forEachChainState (Visit&& visit) const;
    void keepChainState() noexcept;
    bool chainStateKept() const noexcept;
    bool chainIsSteady() const noexcept;
    void delayInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void runChain (juce::AudioBuffer<float>& buffer);
    void crossfadeWithDelayedInput (juce::AudioBuffer<float>& buffer) noexcept;
    void clearSignalState();
    bool hasNonFiniteState (const juce::AudioBuffer<float>& buffer) const noexcept;

    // The first one or two channels of a buffer: the chain runs mono or stereo, and a mono buffer has no right.
    struct ChannelPair
    {
        float* left;
        float* right;
    };

    // One chunk as the stages see it: its length, and the channel pairs of the main signal and of the parallel
    // paths' buffers, all of that length and layout.
    struct ChainChunk
    {
        int numSamples;
        double seconds;
        ChannelPair main, lowBoost, saturation;
    };

    // What the saturation path reads of its controls, once per chunk.
    struct SaturationControls
    {
        bool solo;
        bool moderno;
        float mix;
    };

    // The stages in signal order (the map above runChain says which pass runs what).
    ChainChunk beginChunk (juce::AudioBuffer<float>& buffer) noexcept;
    void runSaturationEntry (const ChainChunk& chunk, const SaturationControls& controls);
    void runPreSaturation (juce::AudioBuffer<float>& buffer);
    void runFixedBellsAndSaturationFilters (const ChainChunk& chunk, const SaturationControls* saturation) noexcept;
    void runSaturationCurve (const ChainChunk& chunk, const SaturationControls& controls);
    void runToneDetectorFilters (const ChainChunk& chunk, const SaturationControls* joining) noexcept;
    void runLowBoostCompressor (const ChainChunk& chunk) noexcept;
    void runPresenciaGains (const ChainChunk& chunk) noexcept;
    void runPresenceShelfLowJoinMidHigh (const ChainChunk& chunk) noexcept;
    bool runParallelCompressor (const ChainChunk& chunk) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoneBassAudioProcessor)
};
