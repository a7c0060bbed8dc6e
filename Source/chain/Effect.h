#pragma once

#include "SignalChain.h"
#include "../dsp/EnvelopeFollower.h"
#include "../dsp/FixedDelay.h"
#include "../dsp/LinearSmoother.h"
#include "../dsp/RmsClipFollower.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tavone::chain
{
// The whole effect on one chunk, as a player hears it wherever it runs (the plug-in, the product page): the chain,
// bypass and its crossfade, the meters, the guard against non-finite input, tails ended after a silence, and silence
// passed without running the chain once it has come to rest. Whoever hosts it cuts blocks into chunks of at most
// the prepared size and reads the controls once a chunk.
class Effect
{
public:
    // Allocates everything the chunks use, up to the preparation's largest block, for `numInputChannels` (1 or 2).
    void prepare (const PrepareSpec& spec, int numInputChannels);
    bool isPrepared() const noexcept { return maxChunkSize > 0; }
    int getMaxChunkSize() const noexcept { return maxChunkSize; }
    int getLatencySamples() const noexcept { return chain.getLatencySamples(); }

    // The start of a render: silence behind every state, the tone controls at `controls`, the gains at the targets
    // they last had (0 before the first chunk, so a new instance fades in), the parallel compressor at rest and
    // ramping to its knob in the next chunks, the bypass where `controls` puts it; designs kept. Allocates nothing.
    void reset (const Controls& controls) noexcept;

    // One chunk of at most the prepared size, in place, on every channel of `buffer` (the first two are the
    // effect's). `hostBypassed`: the host's own bypass, which bypasses exactly like BYPASS.
    void processChunk (const dsp::ChannelSpan& buffer, const Controls& controls, bool hostBypassed) noexcept;

    // Tails end in silence: once the input has been +0 for `tailsEndAfterSilentSeconds`, at that moment and every
    // `tailCheckSeconds` of silence after it (counted in samples, so the same sample wherever the host cuts its
    // blocks), the chain is looked at; if every signal state is below `tailSignalLevel` (-241 dBFS), the compressors'
    // envelopes within `tailEnvelopeDb` of rest (their gains within 1.1e-10 of unity), the meters and PRESENCIA's
    // fast follower at their -100 dB floor with no clip held, and the limiter at unity gain, every state ends at
    // rest, once in that silence, but PRESENCIA's slow follower, whose memory of the phrase would still shape the
    // next note: it fades on (SignalChain::longMemory). No output sample moves by as much as
    // `tailEndChangesOutputBelow` (-193 dBFS), in the silence or after it.
    static constexpr double tailsEndAfterSilentSeconds = 2.0;
    static constexpr double tailCheckSeconds = 0.25;
    static constexpr float tailSignalLevel = 0x1p-40f;
    static constexpr float tailEnvelopeDb = 0x1p-30f;
    static constexpr float tailEndChangesOutputBelow = 0x1p-32f;
    void setEndsTails (bool shouldEnd) noexcept { endsTails = shouldEnd; }

    float getLimiterGain() const noexcept { return chain.limiter().gain; }
    int getNonFiniteGuardTrips() const noexcept { return nonFiniteGuardTrips.load (std::memory_order_relaxed); }
    void setSkipsSilence (bool shouldSkip) noexcept
    {
        skipsSilence = shouldSkip;
        restPoint.valid = false;
    }
    std::int64_t getSkippedSilentChunks() const noexcept { return skippedSilentChunks.load (std::memory_order_relaxed); }

    // The four values the editor shows: level and clip flag after the input gain and after the output gain.
    dsp::RmsClipFollower inputMeter;
    dsp::RmsClipFollower outputMeter;

private:
    void runPiece (const dsp::ChannelSpan& buffer, bool dryOnly, bool silent) noexcept;
    void endTailsIfQuiet() noexcept;
    // The input's silence counts from here, and its tails may end again.
    void restartSilence() noexcept
    {
        silentRun = 0;
        tailsEnded = false;
    }
    void clearSignalState() noexcept;
    void delayInput (const dsp::ChannelSpan& buffer) noexcept;
    void crossfadeWithDelayedInput (const dsp::ChannelSpan& buffer) noexcept;
    bool hasNonFiniteState (const dsp::ChannelSpan& buffer) const noexcept;

    // Rest in silence (see the .cpp): recognised after a chunk, then used to skip chunks.
    bool skipsSilentChunk (const dsp::ChannelSpan& buffer) noexcept;
    template <typename Visit>
    void forEachState (Visit&& visit) const;
    void keepState() noexcept;
    bool stateKept (int numSamples) noexcept;
    bool isSteady() const noexcept;

    int maxChunkSize = 0;
    Controls chunkControls {};
    SignalChain chain;
    SignalChain::Paths chainPaths;

    // Bypass keeps time: the input, delayed by the reported latency, crossfades with the chain's output.
    dsp::FixedDelay bypassDelay;
    dsp::ChannelBuffer delayedInput;
    dsp::LinearSmoother bypassFade;
    int bypassHoldSamples = 0;
    bool limiterEmptyForBypass = false;

    std::atomic<int> nonFiniteGuardTrips { 0 };

    struct RestPoint
    {
        bool valid = false;
        Controls controls;
        SignalChain::Paths paths;
        int period = 0;
        std::array<float, 2> output {};
    };
    RestPoint restPoint;
    bool skipsSilence = true;
    std::vector<float> stateBeforeChunk;
    dsp::EnvelopeFollower memoryBeforeChunk;
    bool probingRest = false, limiterInputSteady = false;
    int silentSamplesSinceProbe = 0;
    std::atomic<std::int64_t> skippedSilentChunks { 0 };

    // Chunks cut at a check of the tails hand their channels on in this many pointers at most (a wider chunk,
    // which no host gives, lets its tails fade by themselves).
    static constexpr size_t maxPieceChannels = 8;
    bool endsTails = true, tailsEnded = false;
    std::int64_t silentRun = 0, tailsEndAfterSamples = 1, tailCheckSamples = 1;
};
} // namespace tavone::chain
