#include "Effect.h"
#include "../dsp/FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace tavone::chain
{
namespace
{
// `mark (bits)` of every sample of every channel, or-ed together: a loop over a whole channel that vectorises.
template <typename Mark>
std::uint32_t orOfSampleMarks (const dsp::ChannelSpan& buffer, Mark&& mark) noexcept
{
    std::uint32_t seen = 0;
    for (size_t c = 0; c < buffer.numChannels; ++c)
    {
        const float* samples = buffer.channel (c);
        for (size_t i = 0; i < buffer.numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            seen |= mark (bits);
        }
    }
    return seen;
}

// Looking for rest copies and compares every state of the chain, which costs as much as a few hundred samples of
// it: while tails still decay in a run of tiny silent chunks (a host that splits its blocks finely) it is done once
// this many silent samples have passed, which finds the rest at most that much later. Longer chunks, and every chunk
// once rest has been found, look every time.
constexpr int silentSamplesBetweenRestProbes = 64;

// Whether every sample of every channel is +0, all bits clear.
bool isSilentChunk (const dsp::ChannelSpan& buffer) noexcept
{
    return orOfSampleMarks (buffer, [] (std::uint32_t bits) { return bits; }) == 0;
}

// How many samples at the end of the chunk are +0 on every channel.
int trailingSilence (const dsp::ChannelSpan& buffer) noexcept
{
    if (isSilentChunk (buffer))
        return static_cast<int> (buffer.numSamples);

    size_t silent = buffer.numSamples;
    for (size_t c = 0; c < buffer.numChannels; ++c)
    {
        const float* samples = buffer.channel (c);
        size_t run = 0;
        while (run < silent && dsp::isPositiveZero (samples[buffer.numSamples - 1 - run]))
            ++run;
        silent = run;
    }
    return static_cast<int> (silent);
}
} // namespace

void Effect::prepare (const PrepareSpec& spec, int numInputChannels)
{
    maxChunkSize = spec.maximumBlockSize;
    inputMeter.prepare (spec.sampleRate);
    outputMeter.prepare (spec.sampleRate);
    chain.prepare (spec, numInputChannels);

    size_t numStates = 0;
    forEachState ([&numStates] (const float*, size_t count) { numStates += count; });
    stateBeforeChunk.assign (numStates, 0.0f);

    bypassDelay.prepare (numInputChannels, chain.getLatencySamples());
    delayedInput.allocate (static_cast<size_t> (numInputChannels), static_cast<size_t> (spec.maximumBlockSize));
    bypassFade.reset (spec.sampleRate, tuning::rampSeconds);

    tailCheckSamples = std::max (std::int64_t { 1 }, static_cast<std::int64_t> (std::llround (tailCheckSeconds * spec.sampleRate)));
    tailsEndAfterSamples = std::max (tailCheckSamples, static_cast<std::int64_t> (std::llround (tailsEndAfterSilentSeconds * spec.sampleRate)));
    restartSilence();
}

void Effect::reset (const Controls& controls) noexcept
{
    restPoint.valid = false;
    limiterEmptyForBypass = false;
    bypassFade.setCurrentAndTargetValue (controls.bypass > ParamRanges::switchOnAbove ? 1.0f : 0.0f);
    bypassHoldSamples = 0;
    restartSilence();
    chain.reset (controls);
    clearSignalState();
}

// Clears every signal state without allocating: the chain's filters, envelopes, oversamplers and limiter, the
// meters and the bypass delay start from silence, the parallel compressor from rest. Designs and parameter
// smoothers stay.
void Effect::clearSignalState() noexcept
{
    inputMeter.reset();
    outputMeter.reset();
    chain.clear();
    bypassDelay.reset();
}

void Effect::processChunk (const dsp::ChannelSpan& buffer, const Controls& controls, bool hostBypassed) noexcept
{
    // An empty chunk lets no time pass: nothing is read, nothing advances.
    const int numSamples = static_cast<int> (buffer.numSamples);
    if (numSamples == 0 || buffer.numChannels == 0 || ! isPrepared())
        return;

    // Every scratch buffer holds the prepared chunk size. A longer chunk would be a fault of the caller: it leaves
    // as silence, never half processed.
    if (numSamples > maxChunkSize)
    {
        buffer.forEachChannel ([numSamples] (float* samples) { std::fill (samples, samples + numSamples, 0.0f); });
        return;
    }

    chunkControls = controls;
    const bool bypassed = hostBypassed || chunkControls.bypass > ParamRanges::switchOnAbove;
    bypassFade.setTargetValue (bypassed ? 1.0f : 0.0f);
    // Fully bypassed (no crossfade), the chunk only passes the delayed input on: no arithmetic.
    const bool dryOnly = bypassed && ! bypassFade.isSmoothing();
    const dsp::ScopedFlushDenormals flushDenormals (! dryOnly);

    // Bypassed, the chain holds its states: no silence counts towards the end of its tails.
    if (! endsTails || bypassed || buffer.numChannels > maxPieceChannels)
    {
        restartSilence();
        runPiece (buffer, dryOnly, ! bypassed && isSilentChunk (buffer));
        return;
    }

    // The silence the chunk ends with, counted on from the chunks before when it is silent throughout. Where that
    // count reaches a check of the tails (see the header) the chunk is cut, and the tails are looked at in between.
    const int silentFrom = numSamples - trailingSilence (buffer);
    if (silentFrom > 0)
        restartSilence();
    const std::int64_t runAtSilentFrom = silentRun;
    const auto nextCheck = [this] (std::int64_t run)
    {
        return std::max (tailsEndAfterSamples, (run / tailCheckSamples + 1) * tailCheckSamples);
    };

    std::array<float*, maxPieceChannels> pieceChannels {};
    for (int start = 0; start < numSamples;)
    {
        int end = numSamples;
        bool checksTails = false;
        if (! tailsEnded)
        {
            const std::int64_t runAtStart = runAtSilentFrom + std::max (0, start - silentFrom);
            const std::int64_t checkAt = silentFrom + (nextCheck (runAtStart) - runAtSilentFrom);
            checksTails = checkAt <= numSamples;
            end = checksTails ? static_cast<int> (checkAt) : numSamples;
        }

        const bool silent = start >= silentFrom;
        if (start == 0 && end == numSamples)
        {
            runPiece (buffer, false, silent);
        }
        else
        {
            for (size_t c = 0; c < buffer.numChannels; ++c)
                pieceChannels[c] = buffer.channel (c) + start;
            runPiece ({ pieceChannels.data(), buffer.numChannels, static_cast<size_t> (end - start) }, false, silent);
        }

        if (checksTails)
            endTailsIfQuiet();
        start = end;
    }
    silentRun = runAtSilentFrom + (numSamples - silentFrom);
}

// A chunk, or the part of one before or after a check of the tails. `dryOnly`: fully bypassed; `silent`: every
// sample is +0.
void Effect::runPiece (const dsp::ChannelSpan& buffer, bool dryOnly, bool silent) noexcept
{
    const int numSamples = static_cast<int> (buffer.numSamples);

    // Only a chunk of +0 samples can be skipped, or show that the chain is at rest.
    const bool silentInput = skipsSilence && silent;
    if (silentInput && skipsSilentChunk (buffer))
        return;

    // What the chain remembers is kept, to compare with after the chunk.
    const auto lastRest = restPoint;
    restPoint.valid = false;
    silentSamplesSinceProbe = silentInput ? silentSamplesSinceProbe + numSamples : 0;
    probingRest = silentInput && (lastRest.valid || silentSamplesSinceProbe >= silentSamplesBetweenRestProbes);
    if (probingRest)
    {
        silentSamplesSinceProbe = 0;
        keepState();
    }

    if (dryOnly)
    {
        // Fully bypassed: the delayed input leaves, nothing else runs, everything holds its state but the
        // limiter, which restarts empty (once: nothing touches it while bypassed). Its silent first samples stay
        // under the dry signal when bypass ends.
        bypassDelay.process (buffer.channels, buffer.channels, static_cast<int> (buffer.numChannels), numSamples);
        if (! limiterEmptyForBypass)
            chain.limiter().reset();
        limiterEmptyForBypass = true;
        bypassHoldSamples = chain.limiter().lookahead - 1;
        return;
    }

    delayInput (buffer);

    limiterEmptyForBypass = false;
    chainPaths = chain.process (buffer, chunkControls, inputMeter, probingRest, limiterInputSteady);

    if (bypassFade.isSmoothing() || bypassHoldSamples > 0)
        crossfadeWithDelayedInput (buffer);

    // A non-finite sample from the host (or a value too large for the filters) would otherwise stay in some
    // state and silence the chain until the next preparation: mute this chunk and start again from silence.
    if (hasNonFiniteState (buffer))
    {
        buffer.forEachChannel ([numSamples] (float* samples) { std::fill (samples, samples + numSamples, 0.0f); });
        clearSignalState();
        nonFiniteGuardTrips.fetch_add (1, std::memory_order_relaxed);
    }

    outputMeter.process (buffer.firstChannels (2));

    std::array<float, 2> output {};
    if (probingRest && limiterInputSteady && isSteadyChunk (buffer, &output) && isSteady() && stateKept (numSamples))
    {
        const bool sameRest = lastRest.valid && lastRest.controls.sameBitsAs (chunkControls) && lastRest.paths.sameAs (chainPaths)
                           && std::equal (output.begin(), output.end(), lastRest.output.begin(), dsp::sameBits);
        restPoint = { true, chunkControls, chainPaths, sameRest ? std::gcd (lastRest.period, numSamples) : numSamples, output };
    }
}

// A check of the tails (see the header): once they have died away, every state ends at rest, and the chain
// comes to rest at +0 (below) instead of after the 10 to 45 seconds its detectors take to fall to nothing.
void Effect::endTailsIfQuiet() noexcept
{
    if (! chain.tailsBelow (tailSignalLevel, tailEnvelopeDb) || ! bypassDelay.holdsBelow (tailSignalLevel) || ! inputMeter.showsNothing()
        || ! outputMeter.showsNothing())
        return;

    chain.endTails();
    bypassDelay.reset();
    inputMeter.reset();
    outputMeter.reset();
    restPoint.valid = false;
    tailsEnded = true;
}

//==============================================================================================================
// Rest is recognised by what the chain does with silence: a chunk of +0 samples that left every recursion's and
// history's state with the bits it had (forEachState) and its long memory faded as silence fades it, gave the
// limiter one steady value per channel and the output another, and moved no control, fade or idle rule, shows a
// state the chain keeps in silence. Flushing to zero ends most tails at +0; but a recursion whose every update has
// fallen below the smallest normal number stops where it is (near 1e-37) and holds there, and such a filter keeps
// giving a value that small. Every chunk of +0 samples whose length is a multiple of the rest's period (the chunks
// so found can only repeat a cycle that fits them all) then gives the rest's output again and leaves every state as
// it is, but for the limiter's clock, the bypass delay's position, the idle rules' time and the long memory's
// fading: it is not run.
//
// A chunk of +0 samples (the caller has seen to that) at rest, with the controls the chain rested with and a length
// it was found at rest over: running the chain would give the output it gave at rest (+0, or what a stopped filter
// still gives) and change nothing but its clocks and the long memory, which move here instead. The idle rules were
// steady at rest, so they keep their answers while the controls stay.
bool Effect::skipsSilentChunk (const dsp::ChannelSpan& buffer) noexcept
{
    const int numSamples = static_cast<int> (buffer.numSamples);
    if (! restPoint.valid || numSamples % restPoint.period != 0 || ! chunkControls.sameBitsAs (restPoint.controls))
        return false;

    chain.skipSilence (numSamples, chunkControls);
    bypassDelay.skipSilence (numSamples);
    for (size_t c = 0; c < std::min (buffer.numChannels, size_t { 2 }); ++c)
        if (! dsp::isPositiveZero (restPoint.output[c]))
            std::fill (buffer.channel (c), buffer.channel (c) + numSamples, restPoint.output[c]);
    skippedSilentChunks.fetch_add (1, std::memory_order_relaxed);
    return true;
}

// The chain's states and the meters' levels.
template <typename Visit>
void Effect::forEachState (Visit&& visit) const
{
    chain.forEachState (visit);
    for (const float* value : { &inputMeter.meanSquare, &outputMeter.meanSquare })
        visit (value, size_t { 1 });
}

void Effect::keepState() noexcept
{
    memoryBeforeChunk = chain.longMemory();
    size_t kept = 0;
    forEachState ([this, &kept] (const float* values, size_t count)
    {
        std::memcpy (stateBeforeChunk.data() + kept, values, count * sizeof (float));
        kept += count;
    });
}

// Whether every state has the bits keepState kept, and the long memory has faded as `numSamples` of silence fade it.
bool Effect::stateKept (int numSamples) noexcept
{
    memoryBeforeChunk.fadeInSilence (numSamples);
    if (! dsp::sameBits (memoryBeforeChunk.meanSquare, chain.longMemory().meanSquare))
        return false;

    size_t kept = 0;
    bool same = true;
    forEachState ([this, &kept, &same] (const float* values, size_t count)
    {
        same = same && std::memcmp (stateBeforeChunk.data() + kept, values, count * sizeof (float)) == 0;
        kept += count;
    });
    return same;
}

// The chain is steady, the bypass neither fades nor holds, no clip is held, and the bypass delay holds +0.
bool Effect::isSteady() const noexcept
{
    return chain.isSteady() && ! bypassFade.isSmoothing() && bypassHoldSamples == 0 && inputMeter.clipHoldCounter == 0
        && outputMeter.clipHoldCounter == 0 && bypassDelay.isSilent();
}

//==============================================================================================================
void Effect::delayInput (const dsp::ChannelSpan& buffer) noexcept
{
    const auto numChannels = std::min (buffer.numChannels, delayedInput.getNumChannels());
    bypassDelay.process (buffer.channels, delayedInput.span (numChannels, buffer.numSamples).channels, static_cast<int> (numChannels),
                         static_cast<int> (buffer.numSamples));
}

// Linear crossfade between the chain's output and the delayed input. After a full bypass the dry signal
// holds alone while the restarted limiter's delay line fills, so no silent samples are heard.
void Effect::crossfadeWithDelayedInput (const dsp::ChannelSpan& buffer) noexcept
{
    const auto numChannels = std::min (buffer.numChannels, delayedInput.getNumChannels());

    for (size_t i = 0; i < buffer.numSamples; ++i)
    {
        float dryAmount = 1.0f;
        if (bypassHoldSamples > 0)
            --bypassHoldSamples;
        else
            dryAmount = bypassFade.getNextValue();

        for (size_t c = 0; c < numChannels; ++c)
            buffer.channel (c)[i] = dryAmount * delayedInput.channel (c)[i] + (1.0f - dryAmount) * buffer.channel (c)[i];
    }
}

bool Effect::hasNonFiniteState (const dsp::ChannelSpan& buffer) const noexcept
{
    // Any infinity or NaN has all exponent bits set.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    const auto seen = orOfSampleMarks (buffer, [] (std::uint32_t bits) { return (bits & exponentBits) == exponentBits ? 1u : 0u; });
    return seen != 0 || ! std::isfinite (inputMeter.meanSquare) || chain.hasNonFiniteState();
}
} // namespace tavone::chain
