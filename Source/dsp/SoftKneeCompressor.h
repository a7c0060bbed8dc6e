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

    // Target gain change in dB (0 or negative) for a level in dB.
    float staticCurveDb (float levelDb) const noexcept
    {
        const float over = levelDb - thresholdDb;
        const float slope = 1.0f / ratio - 1.0f;

        if (kneeDb < hardKneeBelowDb)
            return over > 0.0f ? over * slope : 0.0f;

        const float halfKnee = kneeDb / 2.0f;

        if (over <= -halfKnee)
            return 0.0f;

        if (over >= halfKnee)
            return over * slope;

        const float intoKnee = over + halfKnee;
        return intoKnee * intoKnee * slope / (2.0f * kneeDb);
    }

    float computeGain (float peak) noexcept
    {
        return gainForEnvelope (advanceEnvelope (targetDb (peak)));
    }

    // computeGain for each of `numSamples` peaks, with the same results, in three passes over `gains`: the
    // logarithms, the envelope, the powers. Apart from the envelope's recursion the library calls overlap
    // freely. `gains` may be `peaks`.
    void computeGains (const float* peaks, float* gains, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            gains[i] = targetDb (peaks[i]);

        for (int i = 0; i < numSamples; ++i)
            gains[i] = advanceEnvelope (gains[i]);

        for (int i = 0; i < numSamples; ++i)
            gains[i] = gainForEnvelope (gains[i]);
    }

private:
    static constexpr float hardKneeBelowDb = 0.001f;

    float targetDb (float peak) noexcept
    {
        return peak < quietPeak() ? 0.0f : staticCurveDb (gainToDecibels (peak));
    }

    float advanceEnvelope (float target) noexcept
    {
        const float coeff = envelopeDb <= target ? releaseCoeff : attackCoeff;
        envelopeDb += (target - envelopeDb) * coeff;
        return envelopeDb;
    }

    // A settled envelope (silence, or a steady level) keeps its gain: skip the power of ten.
    float gainForEnvelope (float envelope) noexcept
    {
        if (! sameValue (envelope, cachedEnvelopeDb))
        {
            cachedEnvelopeDb = envelope;
            cachedGain = decibelsToGain (envelope);
        }
        return cachedGain;
    }

    // A peak this far below the knee's start reads in dB, whatever the rounding, as a level whose target is
    // exactly 0 dB: such peaks skip the logarithm. Follows the threshold and the knee, which callers may move.
    static constexpr float quietMargin = 1.0f - 1.0e-4f;
    bool quietPeakValid = false;
    float quietPeakThresholdDb = 0.0f;
    float quietPeakKneeDb = 0.0f;
    float quietPeakValue = 0.0f;

    float quietPeak() noexcept
    {
        if (! quietPeakValid || ! sameValue (thresholdDb, quietPeakThresholdDb) || ! sameValue (kneeDb, quietPeakKneeDb))
        {
            const float kneeStartDb = thresholdDb - (kneeDb < hardKneeBelowDb ? 0.0f : kneeDb / 2.0f);
            quietPeakValid = true;
            quietPeakThresholdDb = thresholdDb;
            quietPeakKneeDb = kneeDb;
            quietPeakValue = decibelsToGain (kneeStartDb) * quietMargin;
        }
        return quietPeakValue;
    }

    float cachedEnvelopeDb = 0.0f;    // the gain below always equals decibelsToGain (cachedEnvelopeDb)
    float cachedGain = 1.0f;
};
} // namespace tavone::dsp
