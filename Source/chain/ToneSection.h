#pragma once

#include "ChainKit.h"
#include "SaturationPath.h"
#include "Tuning.h"
#include "../dsp/EnvelopeFollower.h"
#include "../dsp/LinearSmoother.h"
#include "../dsp/RbjBiquad.h"
#include "../dsp/SoftKneeCompressor.h"
#include "../dsp/ThreePoleFilter.h"

#include <vector>

namespace tavone::chain
{
// The four tone controls. LOW cuts with a low shelf and boosts through a parallel path (the signal before the
// shelf, low-passed, compressed, joining after PRESENCIA's shelf); PRESENCIA boosts a high shelf that a detector
// pulls back on transients (probe shelves on the signal, modelling it fully boosted, and a fast and a slow
// follower of their level), or cuts with it; MID and HIGH are bells.
//
// The designs come ahead of the filters: the knobs' positions for every sample while one ramps (else once for the
// chunk), then what they decide, in passes that vectorise: the gains are converted from dB as the detectors'
// levels are (fastDecibelsToGain, within 2e-6 of the library's power). The filter loops only pick each sample's
// design up. The passes, in order:
//   runDetectorFilters   the mixed saturation path joining, LOW's cut shelf | LOW's boost path's low-pass |
//                        PRESENCIA's probes and followers (independent recursions: the processor overlaps them)
//   runLowBoostCompressor   LOW's boost path's compressor and level
//   runPresenciaGains       PRESENCIA's shelf gain for every sample, from the followers' levels
//   runShelvesAndBells      PRESENCIA's shelf, LOW's boost joining, MID, HIGH
struct ToneSection
{
    using SvfEqBand = dsp::SvfEqBand;
    using RbjBiquad = dsp::RbjBiquad;

    static float cutDb (float v) noexcept
    {
        using namespace ParamRanges;
        const float cut = (v - bipolarKnobMin) * tuning::toneMaxCutDb / bipolarKnobMax - tuning::toneMaxCutDb;
        return dsp::selectBits (v > 0.0f, 0.0f, dsp::selectBits (v < bipolarKnobMin, -tuning::toneMaxCutDb, cut));
    }

    static float lowBoostDb (float v) noexcept
    {
        using namespace ParamRanges;
        const float boost = v * (tuning::lowBoostMostDb - tuning::lowBoostLeastDb) / bipolarKnobMax + tuning::lowBoostLeastDb;
        return dsp::selectBits (v < 0.0f, tuning::lowBoostLeastDb, dsp::selectBits (v > bipolarKnobMax, tuning::lowBoostMostDb, boost));
    }

    // How much of the LOW boost joins the signal: none at 0 and below, all of it at the top.
    static float lowBoostLevel (float v) noexcept { return dsp::selectBits (v > 0.0f, v / ParamRanges::bipolarKnobMax, 0.0f); }

    static float presenceBoostDb (float v) noexcept { return tuning::toneDbPerUnit * std::min (v, ParamRanges::bipolarKnobMax); }

    static float presenceMaxReductionDb (float v) noexcept
    {
        using namespace tuning;
        const float reductionDb = (std::min (v, ParamRanges::bipolarKnobMax) - presenceReductionFromKnob) * presenceReductionRangeDb
                                      / (ParamRanges::bipolarKnobMax - presenceReductionFromKnob)
                                  + presenceReductionFloorDb;
        return dsp::selectBits (v < presenceReductionFromKnob, presenceReductionFloorDb, reductionDb);
    }

    struct Low
    {
        dsp::LinearSmoother smoother;
        std::array<RbjBiquad, 2> cutShelf;
        RbjBiquad::Angle shelfAngle;
        dsp::ChannelBuffer boostBuffer;
        std::array<dsp::ThreePoleFilter, 2> boostFilter;
        dsp::SoftKneeCompressor boostCompressor;
        struct
        {
            std::vector<float> knob, amplitude, b0, b1, b2, a1, a2;   // the cut shelf's designs
            std::vector<float> compressorGain;                        // the boost path's peaks, then its gains
            std::vector<float> boostGain, level;
        } track;
    } low;

    struct Presencia
    {
        dsp::LinearSmoother smoother;
        std::array<SvfEqBand, 2> probeShelf;
        dsp::EnvelopeFollower fastFollower, slowFollower;
        struct
        {
            std::vector<float> knob, probeGain, fastMeanSquare, slowMeanSquare, shelfDb, shelfGain;
        } track;
        std::array<SvfEqBand, 2> shelf;
    } presencia;

    struct MidHigh
    {
        dsp::LinearSmoother midSmoother, highSmoother;
        std::array<SvfEqBand, 2> midBell, highBell;
        struct
        {
            std::vector<float> midDb, midGain, highDb, highGain;
        } track;
    } midHigh;

    // The knob positions LOW's and PRESENCIA's designs at the start of their tracks were made for.
    SteadyDesign designed;

    void prepare (const PrepareSpec& spec)
    {
        const auto rate = static_cast<float> (spec.sampleRate);
        const auto maxBlock = static_cast<size_t> (spec.maximumBlockSize);
        low.boostBuffer.allocate (2, maxBlock);
        for (auto* track : { &low.track.knob, &low.track.amplitude, &low.track.b0, &low.track.b1, &low.track.b2, &low.track.a1,
                             &low.track.a2, &low.track.compressorGain, &low.track.boostGain, &low.track.level,
                             &presencia.track.knob, &presencia.track.probeGain, &presencia.track.fastMeanSquare,
                             &presencia.track.slowMeanSquare, &presencia.track.shelfDb, &presencia.track.shelfGain,
                             &midHigh.track.midDb, &midHigh.track.midGain, &midHigh.track.highDb, &midHigh.track.highGain })
            track->assign (maxBlock, 0.0f);

        for (size_t c = 0; c < 2; ++c)
        {
            for (auto* band : { &presencia.shelf[c], &presencia.probeShelf[c], &midHigh.midBell[c], &midHigh.highBell[c] })
                band->prepare (rate);
            low.cutShelf[c].prepare (rate);
            low.boostFilter[c].prepare (spec.sampleRate);
            low.boostFilter[c].setMode (dsp::ThreePoleFilter::lowPass);
            low.boostFilter[c].setCutoffFrequency (tuning::lowBoostCutoffHz);
        }

        low.shelfAngle = RbjBiquad::angleOf (tuning::lowShelfHz, rate);
        designed = {};
        low.boostCompressor.prepare (spec.sampleRate, tuning::lowBoostThresholdDb, tuning::lowBoostRatio, tuning::lowBoostAttack,
                                     tuning::lowBoostRelease, tuning::lowBoostKneeDb);
        presencia.fastFollower.prepare (spec.sampleRate, tuning::presenceFastAttackMs, tuning::presenceFastReleaseMs);
        presencia.slowFollower.prepare (spec.sampleRate, tuning::presenceSlowAttackMs, tuning::presenceSlowReleaseMs);
        for (auto* smoother : { &low.smoother, &presencia.smoother, &midHigh.midSmoother, &midHigh.highSmoother })
            smoother->reset (spec.sampleRate, tuning::rampSeconds);
    }

    // The knobs stand at `controls` at once, without a ramp.
    void placeKnobs (const Controls& controls) noexcept
    {
        low.smoother.setCurrentAndTargetValue (controls.low);
        presencia.smoother.setCurrentAndTargetValue (controls.presencia);
        midHigh.midSmoother.setCurrentAndTargetValue (controls.mid);
        midHigh.highSmoother.setCurrentAndTargetValue (controls.high);
    }

    void clear() noexcept
    {
        clearButLongMemory();
        presencia.slowFollower.meanSquare = 0.0f;
    }

    // Every state from silence but PRESENCIA's slow follower (SignalChain::longMemory).
    void clearButLongMemory() noexcept
    {
        for (size_t c = 0; c < 2; ++c)
        {
            for (auto* band : { &presencia.shelf[c], &presencia.probeShelf[c], &midHigh.midBell[c], &midHigh.highBell[c] })
                band->s1 = band->s2 = 0.0f;
            low.cutShelf[c].x1 = low.cutShelf[c].x2 = low.cutShelf[c].y1 = low.cutShelf[c].y2 = 0.0f;
            low.boostFilter[c].reset();
        }
        low.boostCompressor.envelopeDb = 0.0f;
        presencia.fastFollower.meanSquare = 0.0f;
    }

    bool isSmoothing() const noexcept
    {
        return low.smoother.isSmoothing() || presencia.smoother.isSmoothing() || midHigh.midSmoother.isSmoothing()
            || midHigh.highSmoother.isSmoothing();
    }

    bool hasNonFiniteState() const noexcept
    {
        const auto finite = [] (float x) { return std::isfinite (x); };
        return ! finite (low.boostCompressor.envelopeDb) || ! finite (presencia.fastFollower.meanSquare)
            || ! finite (presencia.slowFollower.meanSquare);
    }

    // The saturation path beside the section: it joins the main signal in the first pass when it runs mixed (its
    // shelf's state rides along in the pass either way).
    struct Joining
    {
        SaturationPath& path;
        bool joins;
        float postGain;
    };

    // The whole section on the chunk, the saturation path mixed in at its start when it joins.
    void process (const Chunk& chunk, const Controls& controls, const Joining& saturation) noexcept
    {
        runDetectorFilters (chunk, controls, saturation);
        runLowBoostCompressor (chunk);
        runPresenciaGains (chunk);
        runShelvesAndBells (chunk, controls);
    }

    // The filters that feed detectors, in one pass, after the joining path: LOW's cut shelf on the main signal;
    // LOW's boost path, the signal before the shelf low-passed, whose peaks its compressor turns into gains; and
    // PRESENCIA's probe shelves on the signal after the cut, with the two followers. The boost path keeps running
    // at LOW <= 0 (where nothing of it joins), so it is settled when LOW turns up.
    void runDetectorFilters (const Chunk& chunk, const Controls& controls, const Joining& saturation) noexcept;
    // LOW's boost path, scaled by its compressor's gains, the boost and the knob's level.
    void runLowBoostCompressor (const Chunk& chunk) noexcept;
    // PRESENCIA's shelf gain for every sample of the chunk, from its followers' levels: the reduction in dB, then
    // the linear gains.
    void runPresenciaGains (const Chunk& chunk) noexcept;
    // PRESENCIA's shelf with the detector's gains, LOW's boost joining the signal after it, then MID and HIGH.
    void runShelvesAndBells (const Chunk& chunk, const Controls& controls) noexcept;

    // The filters' states: what the signal leaves behind, decaying in silence.
    template <typename Visit>
    void forEachSignalState (Visit&& visit) const
    {
        for (const auto* bands : { &presencia.probeShelf, &presencia.shelf, &midHigh.midBell, &midHigh.highBell })
            visitStatesOf (*bands, visit);
        visitStatesOf (low.cutShelf, visit);
        visitStatesOf (low.boostFilter, visit);
    }

    // The filters' states, then the detectors' (PRESENCIA's fast follower, the boost path's compressor envelope).
    // Not the slow follower: in silence it fades for tens of seconds (SignalChain::longMemory).
    template <typename Visit>
    void forEachState (Visit&& visit) const
    {
        forEachSignalState (visit);
        for (const float* value : { &presencia.fastFollower.meanSquare, &low.boostCompressor.envelopeDb })
            visit (value, size_t { 1 });
    }
};
} // namespace tavone::chain
