/*
 * Runs each chunk in place through the stages in a fixed order, while the saturation path works in
 * its own buffer until it replaces the main signal or the tone section adds it in. One view of the
 * chunk gives the stages pointers to the same buffers, so each reads what the previous one wrote.
 * Preparation must come first, since it allocates them. The remaining methods support resting in
 * silence: they test whether tails have died, end them, and keep the clocks moving over skipped
 * chunks.
 */
#include "SignalChain.h"

namespace tavone::chain
{
void SignalChain::prepare (const PrepareSpec& spec, int numInputChannels)
{
    const auto channels = static_cast<size_t> (numInputChannels);
    sampleRate = spec.sampleRate;
    inputGain.prepare (spec.sampleRate, tuning::rampSeconds);
    preSaturation.prepare (spec, channels);
    saturation.prepare (spec, channels);
    tone.prepare (spec);
    compression.prepare (spec.sampleRate, spec.maximumBlockSize);
    output.prepare (spec);
}

int SignalChain::getLatencySamples() const noexcept
{
    // Only the pre-saturation's oversampler counts here, not the saturation path's. With a
    // lookahead of 48 and an oversampler latency of 3.5, the sum is 47 + 4 = 51.
    return output.limiter.lookahead - 1 + static_cast<int> (std::lround (preSaturation.oversampler->getLatencyInSamples()));
}

void SignalChain::reset (const Controls& controls) noexcept
{
    saturation.reset();
    compression.idle = {};
    inputGain.reset();
    output.gain.reset();
    tone.placeKnobs (controls);
}

void SignalChain::clear() noexcept
{
    preSaturation.clear();
    saturation.clear();
    tone.clear();
    compression.clear();
    output.limiter.reset();
}

// The chunk as every stage sees it: the first one or two channels of the main signal and of the parallel paths'
// buffers (within what the preparation allocated), all in the same layout.
Chunk SignalChain::beginChunk (const dsp::ChannelSpan& buffer) noexcept
{
    const bool stereo = buffer.numChannels > 1;
    const auto numSamples = static_cast<int> (buffer.numSamples);

    // A null right pointer marks mono, even for the path buffers, which have a second channel
    // allocated.
    const auto pairOf = [stereo] (float* left, float* right) { return ChannelPair { left, stereo ? right : nullptr }; };
    const auto pathOf = [&pairOf] (dsp::ChannelBuffer& path) { return pairOf (path.channel (0), path.channel (1)); };

    return { numSamples, numSamples / sampleRate, pairOf (buffer.channel (0), stereo ? buffer.channel (1) : nullptr),
             pathOf (tone.low.boostBuffer), pathOf (saturation.buffer) };
}

SignalChain::Paths SignalChain::process (const dsp::ChannelSpan& buffer, const Controls& controls, dsp::RmsClipFollower& inputMeter,
                                         bool probe, bool& limiterInputSteady)
{
    const Chunk chunk = beginChunk (buffer);

    inputGain.setGainForKnob (controls.inGain, inputGainFor);
    inputGain.process (buffer);
    inputMeter.process (buffer.firstChannels (2));

    const auto settings = SaturationPath::Settings::of (controls);
    // Asking the idle rule also advances its time, so ask exactly once per chunk, whatever the
    // answer.
    const bool saturating = ! saturation.idle.skips (controls.needSaturation(), chunk.seconds);

    // The path must copy the main signal before the pre-saturation reshapes that same buffer in
    // place.
    if (saturating)
        saturation.enter (chunk, settings);
    preSaturation.shape (buffer);
    runFixedBellsAndSaturationFilters (chunk, saturating ? &settings : nullptr);
    // Solo counts only while the path runs; with the path idle, the main signal still goes through
    // the tone section.
    const bool soloed = saturating && settings.solo;
    if (saturating)
        saturation.shape (chunk, settings);

    // The mix gains this reads were written by the saturation's shape step just above. Without the
    // path, the join flag is false and the zero post-gain goes unused.
    if (! soloed)
        tone.process (chunk, controls, { saturation, saturating, saturating ? settings.voicing().postGain : 0.0f });

    const bool compressing = compression.process (chunk, controls.pcompMix);
    // This has to look before the output stage rewrites the buffer; without a probe the caller's
    // flag keeps its old value.
    if (probe)
        limiterInputSteady = isSteadyChunk (buffer);
    output.process (buffer, chunk, controls.outGain);
    return { saturating, soloed, compressing };
}

// The fixed bells on the main signal beside the saturation path's filters on its own, in one pass: their
// recursions overlap.
void SignalChain::runFixedBellsAndSaturationFilters (const Chunk& chunk, const SaturationPath::Settings* saturating) noexcept
{
    if (saturating == nullptr)
    {
        preSaturation.runBells (chunk);
        return;
    }

    const float preGain = saturating->voicing().preGain;
    const size_t channels = chunk.numChannels();

    // The units listed after the lambda bind to its parameters by position, so both orders must
    // change together.
    onWorkingCopies (chunk.numSamples, [&] (auto& lowBells, auto& upperBells, auto& highPasses, auto& voicingBells)
    {
        dsp::PairLanes<dsp::SvfEqBand> low (lowBells, channels), upper (upperBells, channels), voicing (voicingBells, channels);
        dsp::PairLanes<dsp::FirstOrderFilter> highPass (highPasses, channels);

        for (int i = 0; i < chunk.numSamples; ++i)
        {
            chunk.main.store (i, upper.process (low.process (chunk.main.lanesAt (i))));
            chunk.saturation.store (i, voicing.process (highPass.process (chunk.saturation.lanesAt (i) * preGain)));
        }
    }, preSaturation.lowBell, preSaturation.upperBell, saturation.highPass, saturation.voicingBell);
}

void SignalChain::skipSilence (int numSamples, const Controls& controls) noexcept
{
    const double seconds = numSamples / sampleRate;
    // The answers are dropped: these calls are made for the time they add, under the same
    // conditions as in a processed chunk.
    saturation.idle.skips (controls.needSaturation(), seconds);
    compression.idle.skips (ParallelCompression::isOnFor (controls.pcompMix), seconds);
    output.limiter.skipSteadyInput (numSamples);
    tone.presencia.slowFollower.fadeInSilence (numSamples);
}

bool SignalChain::tailsBelow (float signalLevel, float envelopeDb) const noexcept
{
    bool below = true;
    const auto visit = [&below, signalLevel] (const float* values, size_t count)
    {
        // Once one state is too loud, the short circuit spares the remaining scans.
        below = below && dsp::allBelow (values, count, signalLevel);
    };
    preSaturation.forEachState (visit);
    saturation.forEachState (visit);
    tone.forEachSignalState (visit);
    visit (output.limiter.delayLine0.data(), output.limiter.delayLine0.size());
    visit (output.limiter.delayLine1.data(), output.limiter.delayLine1.size());

    // Envelopes are in dB with rest at 0, so they are compared by magnitude against their own
    // limit, not the signal level.
    return below && std::fabs (tone.low.boostCompressor.envelopeDb) <= envelopeDb && std::fabs (compression.compressor.envelopeDb) <= envelopeDb
        && dsp::EnvelopeFollower::levelDbOf (tone.presencia.fastFollower.meanSquare) <= dsp::minusInfinityDb
        && dsp::sameValue (output.limiter.gain, 1.0f);
}

void SignalChain::endTails() noexcept
{
    preSaturation.clear();
    saturation.clear();
    tone.clearButLongMemory();
    // Only the envelope is put to rest, leaving the compressor's idle rule and ramps as they were.
    compression.compressor.envelopeDb = 0.0f;
    output.limiter.reset();
}

bool SignalChain::isSteady() const noexcept
{
    const bool anySmoothing = inputGain.isSmoothing() || output.gain.isSmoothing() || saturation.isSmoothing() || tone.isSmoothing()
                           || compression.isSmoothing();
    return ! anySmoothing && saturation.idle.isSteady() && compression.idle.isSteady() && output.limiter.isSteady();
}

bool SignalChain::hasNonFiniteState() const noexcept
{
    return tone.hasNonFiniteState() || ! std::isfinite (compression.compressor.envelopeDb);
}
} // namespace tavone::chain
