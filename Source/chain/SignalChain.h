#pragma once

#include "ChainKit.h"
#include "OutputStage.h"
#include "ParallelCompression.h"
#include "PreSaturation.h"
#include "SaturationPath.h"
#include "ToneSection.h"
#include "../dsp/RampedGain.h"
#include "../dsp/RmsClipFollower.h"

namespace tavone::chain
{
// The effect's signal chain, its stages run in the order the sound passes through them:
//
//   input gain (the input meter reads after it)
//   saturation path's entry: the signal here, entry and drive gains              SaturationPath::enter
//   pre-saturation, 4x oversampled                                               PreSaturation::shape
//   fixed bells | saturation path's pre-gain, high-pass and voicing bell         one pass, composed here
//   saturation path's curve (4x); soloed, its shelf and post-gain replace the
//     signal (the tone section is skipped)                                       SaturationPath::shape
//   saturation path's shelf, post-gain and mix joining | LOW's cut shelf |
//     LOW's boost path's low-pass | PRESENCIA's probes and followers             ToneSection::runDetectorFilters
//   LOW's boost path's compressor and level                                      ToneSection::runLowBoostCompressor
//   PRESENCIA's shelf gain for every sample                                      ToneSection::runPresenciaGains
//   PRESENCIA's shelf, LOW's boost joining, MID, HIGH                            ToneSection::runShelvesAndBells
//   parallel compressor                                                          ParallelCompression::process
//   limiter, output gain                                                         OutputStage::process
//
// ("|": one pass runs both, side by side.) Why the passes are cut where they are: independent recursions in one
// loop (the main signal beside a parallel path, filters in series) let the processor overlap them, so related
// filters share a pass, even across stages: each stage gives its per-sample step, and the pass that fuses them
// runs the steps on working copies of the stages' units. The two channels of each filter run in one vector
// register (dsp::PairLanes). A call into a library (a logarithm, a power,
// the framework's filters) inside such a loop makes the compiler keep every filter's state in memory across the
// call, which costs more than the call itself. So those calls run in passes of their own: the compressors' gains,
// PRESENCIA's levels and linear gains and the tone controls' designs (one for every sample while a knob ramps)
// are worked out for the whole chunk ahead of the filters that use them.
class SignalChain
{
public:
    static float inputGainFor (float knob) noexcept { return dsp::decibelsToGain (tuning::inputDbPerUnit * knob); }

    // Which paths a chunk ran: the idle rules and the solo switch decide.
    struct Paths
    {
        bool saturating = false, soloed = false, compressing = false;

        bool sameAs (const Paths& other) const noexcept
        {
            return saturating == other.saturating && soloed == other.soloed && compressing == other.compressing;
        }
    };

    // Allocates everything the chunks use, up to the largest block the preparation announces, for
    // `numInputChannels` (1 or 2).
    void prepare (const PrepareSpec& spec, int numInputChannels);
    int getLatencySamples() const noexcept;

    // The start of a render, with clear(): the gains at their last targets, the tone knobs at `controls`, the idle
    // rules from needed. Allocates nothing.
    void reset (const Controls& controls) noexcept;
    // Every signal state from silence, the parallel compressor from rest; designs and smoothers stay.
    void clear() noexcept;

    // Runs a chunk of at most the prepared size, in place on every channel of `buffer` (the first two are the
    // chain's, any others only pass the gains); `inputMeter` reads the signal after the input gain. Whether the
    // limiter's input was steady is told when `probe` asks.
    Paths process (const dsp::ChannelSpan& buffer, const Controls& controls, dsp::RmsClipFollower& inputMeter, bool probe,
                   bool& limiterInputSteady);

    // A chunk of silence at rest, not run: only the clocks move (the idle rules' time, the limiter's position).
    void skipSilence (int numSamples, const Controls& controls) noexcept;
    // Nothing that moves by itself moves: no control or gain ramps, no idle rule counts towards its stop, the
    // limiter is steady.
    bool isSteady() const noexcept;
    bool hasNonFiniteState() const noexcept;

    // Every state that the recursions and histories carry from one sample to the next, running or not: the
    // filters, followers and envelopes and the oversamplers' histories (the limiter's moves with time even in
    // silence: isSteady tells of it), but for the long memory below.
    template <typename Visit>
    void forEachState (Visit&& visit) const
    {
        preSaturation.forEachState (visit);
        saturation.forEachState (visit);
        tone.forEachState (visit);
        compression.forEachState (visit);
    }

    // PRESENCIA's slow follower remembers a phrase for tens of seconds. In silence it only fades, and what it holds
    // changes nothing that is heard until the next sound (the fast follower, at +0, pulls nothing back): rest lets
    // it fade, and skipSilence fades it as the chunks it skips would have.
    const dsp::EnvelopeFollower& longMemory() const noexcept { return tone.presencia.slowFollower; }

    // Whether what the signal left behind has died away in a silence: every signal state (the filters', the
    // oversamplers' histories, the limiter's delay lines) below `signalLevel` in magnitude, the compressors' envelopes
    // within `envelopeDb` of rest, PRESENCIA's fast follower at the detectors' floor and the limiter back at unity.
    bool tailsBelow (float signalLevel, float envelopeDb) const noexcept;
    // Ends those tails: every signal state and detector at rest but the long memory, which fades on. The controls,
    // their ramps and the idle rules stay.
    void endTails() noexcept;

    dsp::LookaheadPeakLimiter& limiter() noexcept { return output.limiter; }
    const dsp::LookaheadPeakLimiter& limiter() const noexcept { return output.limiter; }

private:
    Chunk beginChunk (const dsp::ChannelSpan& buffer) noexcept;
    void runFixedBellsAndSaturationFilters (const Chunk& chunk, const SaturationPath::Settings* saturating) noexcept;

    double sampleRate = 44100.0;
    dsp::RampedGain inputGain;
    PreSaturation preSaturation;
    SaturationPath saturation;
    ToneSection tone;
    ParallelCompression compression;
    OutputStage output;
};
} // namespace tavone::chain
