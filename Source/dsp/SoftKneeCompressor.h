#pragma once

#include "DspMath.h"

namespace tavone::dsp
{
// A feed-forward compressor with a quadratic soft knee and its envelope in the dB domain. The caller forms
// the detector value (the larger magnitude of the channels) and applies the returned gain.
struct SoftKneeCompressor
{
    double sampleRate = 44100.0;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float attackMs = 30.0f;
    float releaseMs = 150.0f;
    float kneeDb = 3.0f;
    float attackCoeff = 0.5f;
    float releaseCoeff = 0.05f;
    float envelopeDb = 0.0f;

    // Sets every field for `newSampleRate`; the times are in seconds and the envelope starts at rest.
    void prepare (double newSampleRate, float newThresholdDb, float newRatio,
                  float attackSeconds, float releaseSeconds, float newKneeDb) noexcept
    {
        sampleRate = newSampleRate;
        thresholdDb = newThresholdDb;
        ratio = newRatio;
        attackMs = attackSeconds * 1000.0f;
        releaseMs = releaseSeconds * 1000.0f;
        kneeDb = newKneeDb;
        const auto rate = static_cast<float> (sampleRate);
        attackCoeff = onePoleCoefficient (attackSeconds, rate);
        releaseCoeff = onePoleCoefficient (releaseSeconds, rate);
        envelopeDb = 0.0f;
    }

    // Target gain change in dB (0 or negative) for a level in dB. Chosen by bit masks, so that loops over it
    // vectorise.
    float staticCurveDb (float levelDb) const noexcept
    {
        return curveDb (levelDb, thresholdDb);
    }

    float computeGain (float peak) noexcept
    {
        return gainForEnvelope (advanceEnvelope (targetDb (peak)));
    }

    // computeGain for each of `numSamples` peaks, with the same results, in three passes over `gains`: the
    // levels and targets, the envelope, the gains. All but the envelope's recursion vectorise. `gains` may be
    // `peaks`.
    void computeGains (const float* peaks, float* gains, int numSamples) noexcept
    {
        const float threshold = thresholdDb;
        computeGainsWith (peaks, gains, numSamples, [threshold] (int) { return threshold; });
    }

    // The same with a threshold of its own for each sample, as computeGain gives them when `thresholdDb` is set
    // before each call (a threshold that moves); `thresholdDb` is left at the last one.
    void computeGains (const float* peaks, const float* thresholdsDb, float* gains, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;
        computeGainsWith (peaks, gains, numSamples, [thresholdsDb] (int i) { return thresholdsDb[i]; });
        thresholdDb = thresholdsDb[numSamples - 1];
    }

private:
    static constexpr float hardKneeBelowDb = 0.001f;

    float curveDb (float levelDb, float threshold) const noexcept
    {
        const float over = levelDb - threshold;
        const float slope = 1.0f / ratio - 1.0f;
        const float aboveKnee = over * slope;

        if (kneeDb < hardKneeBelowDb)
            return selectBits (over > 0.0f, aboveKnee, 0.0f);

        const float halfKnee = kneeDb / 2.0f;
        const float intoKnee = over + halfKnee;
        const float inKnee = intoKnee * intoKnee * slope / (2.0f * kneeDb);
        return selectBits (over <= -halfKnee, 0.0f, selectBits (over >= halfKnee, aboveKnee, inKnee));
    }

    template <typename Threshold>
    void computeGainsWith (const float* peaks, float* gains, int numSamples, Threshold&& thresholdAt) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            gains[i] = curveDb (fastGainToDecibels (peaks[i]), thresholdAt (i));

        // The envelope in a local of its own: the compiler cannot tell whether `gains` overlaps the member, and
        // would write and read it back at every sample, in the recursion's path.
        float envelope = envelopeDb;
        for (int i = 0; i < numSamples; ++i)
        {
            envelope = nextEnvelope (envelope, gains[i]);
            gains[i] = envelope;
        }
        envelopeDb = envelope;

        for (int i = 0; i < numSamples; ++i)
            gains[i] = fastDecibelsToGain (gains[i]);
    }

    float targetDb (float peak) const noexcept
    {
        return staticCurveDb (fastGainToDecibels (peak));
    }

    float nextEnvelope (float envelope, float target) const noexcept
    {
        const float coeff = envelope <= target ? releaseCoeff : attackCoeff;
        return envelope + (target - envelope) * coeff;
    }

    float advanceEnvelope (float target) noexcept
    {
        envelopeDb = nextEnvelope (envelopeDb, target);
        return envelopeDb;
    }

    // A settled envelope (silence, or a steady level) keeps its gain: skip the power of ten.
    float gainForEnvelope (float envelope) noexcept
    {
        if (! sameValue (envelope, cachedEnvelopeDb))
        {
            cachedEnvelopeDb = envelope;
            cachedGain = fastDecibelsToGain (envelope);
        }
        return cachedGain;
    }

    float cachedEnvelopeDb = 0.0f;    // the gain below always equals fastDecibelsToGain (cachedEnvelopeDb)
    float cachedGain = 1.0f;
};
} // namespace tavone::dsp
