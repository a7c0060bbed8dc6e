#pragma once

#include "ChainKit.h"
#include "Tuning.h"
#include "../dsp/LinearSmoother.h"
#include "../dsp/SoftKneeCompressor.h"

#include <vector>

namespace tavone::chain
{
// The one-knob parallel compressor on the main signal: PCOMP_MIX puts it in, lowers its threshold and raises its
// makeup; the compressed signal replaces the dry one by the smoothed amount it is in.
struct ParallelCompression
{
    // Where the knob puts the compressor: in (1) or out (0), its threshold and its makeup.
    struct Setting
    {
        float active, thresholdDb, makeupDb;
    };

    static Setting settingFor (float knob) noexcept
    {
        using namespace tuning;
        const float amount = std::clamp ((knob - pcompAmountFromKnob) / (ParamRanges::unipolarKnobMax - pcompAmountFromKnob), 0.0f, 1.0f);
        return { knob >= pcompOnFrom ? 1.0f : 0.0f, pcompRestThresholdDb - pcompThresholdRangeDb * amount, pcompMaxMakeupDb * amount };
    }

    static bool isOnFor (float knob) noexcept { return settingFor (knob).active > 0.0f; }

    // At rest: out, its threshold at rest, no makeup (where the knob at 0 puts it).
    static constexpr Setting atRest { 0.0f, tuning::pcompRestThresholdDb, 0.0f };

    IdleRule idle;
    dsp::LinearSmoother active, thresholdDb, makeupDb;
    dsp::SoftKneeCompressor compressor;
    struct
    {
        std::vector<float> active, thresholdDb, makeupGain, gain;
    } track;

    void prepare (double sampleRate, int maxBlock)
    {
        using namespace tuning;
        for (auto* values : { &track.active, &track.thresholdDb, &track.makeupGain, &track.gain })
            values->assign (static_cast<size_t> (maxBlock), 0.0f);
        compressor.prepare (sampleRate, pcompRestThresholdDb, pcompRatio, pcompAttack, pcompRelease, pcompKneeDb);
        for (auto* smoother : { &active, &thresholdDb, &makeupDb })
            smoother->reset (sampleRate, narrowRampSeconds);
    }

    // From rest: no envelope, the settings at rest, ramping to the knob's in the next chunks.
    void clear() noexcept
    {
        compressor.envelopeDb = 0.0f;
        snapTo (atRest);
    }

    bool isSmoothing() const noexcept { return active.isSmoothing() || thresholdDb.isSmoothing() || makeupDb.isSmoothing(); }

    // Returns whether the compressor ran: an idle one does not.
    bool process (const Chunk& chunk, float knob) noexcept
    {
        const auto target = settingFor (knob);
        const bool on = target.active > 0.0f;

        // An idle compressor is off, so its target is its resting setting: threshold at rest, no makeup.
        if (idle.skips (on, chunk.seconds))
        {
            compressor.envelopeDb = 0.0f;
            snapTo (target);
            return false;
        }

        const int numSamples = chunk.numSamples;
        float* const left = chunk.main.left;
        float* const right = chunk.main.right;

        thresholdDb.setTargetValue (target.thresholdDb);
        makeupDb.setTargetValue (target.makeupDb);
        active.setTargetValue (target.active);

        float* activeTrack = track.active.data();
        float* thresholdTrack = track.thresholdDb.data();
        float* makeup = track.makeupGain.data();
        float* gains = track.gain.data();

        // Every sample's settings (they move while a control ramps, else once for the chunk), then the channels' peaks.
        const bool ramping = isSmoothing();
        const int designs = designsFor (ramping, numSamples);
        active.fill (activeTrack, designs);
        thresholdDb.fill (thresholdTrack, designs);
        makeupDb.fill (makeup, designs);
        for (int i = 0; i < designs; ++i)
            makeup[i] = dsp::fastDecibelsToGain (makeup[i]);
        for (float* values : { activeTrack, thresholdTrack, makeup })
            holdFirstValue (values, designs, numSamples);

        for (int i = 0; i < numSamples; ++i)
            gains[i] = right != nullptr ? std::max (std::fabs (left[i]), std::fabs (right[i])) : std::fabs (left[i]);

        compressor.computeGains (gains, thresholdTrack, gains, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += activeTrack[i] * (left[i] * gains[i] * makeup[i] - left[i]);
            if (right != nullptr)
                right[i] += activeTrack[i] * (right[i] * gains[i] * makeup[i] - right[i]);
        }
        return true;
    }

    template <typename Visit>
    void forEachState (Visit&& visit) const
    {
        visit (&compressor.envelopeDb, size_t { 1 });
    }

private:
    void snapTo (const Setting& setting) noexcept
    {
        active.setCurrentAndTargetValue (setting.active);
        thresholdDb.setCurrentAndTargetValue (setting.thresholdDb);
        makeupDb.setCurrentAndTargetValue (setting.makeupDb);
    }
};
} // namespace tavone::chain
