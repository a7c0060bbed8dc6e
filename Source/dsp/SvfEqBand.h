#pragma once

#include "DspMath.h"
#include "PairLanes.h"

#include <array>

namespace tavone::dsp
{
// One channel of a topology-preserving state-variable EQ band: low shelf, bell or high shelf.
// Designs are cached: asking again for the same four values costs one comparison, and a redesign
// changes coefficients only, never the integrator states, so a moving control never clicks.
struct SvfEqBand
{
    enum Mode : int { lowShelf = 0, bell = 1, highShelf = 2 };

    int mode = bell;
    float sampleRate = 44100.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float g = 0.0f;
    float r = 0.0f;
    float gain = 1.0f;
    float k = 0.0f;          // 2 r
    float hpScale = 1.0f;    // 1 / (1 + k g + g g)

    DesignKey designed;

    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        s1 = s2 = 0.0f;
        designed = {};
    }

    // The whole design. Returns true when it changed.
    bool setParameters (int newMode, float frequency, float gainDb, float q) noexcept
    {
        const bool shapeChanged = setShape (newMode, frequency, q);
        const bool gainChanged = setGain (gainDb);
        return shapeChanged || gainChanged;
    }

    // The mode, frequency and Q alone; the gain stays. Returns true when they changed. Each coefficient depends on
    // one design value only, so a change of Q skips the tangent: the result is the same to the bit.
    bool setShape (int newMode, float frequency, float q) noexcept
    {
        const bool freqChanged = ! sameValue (designed.frequency, frequency);
        const bool qChanged = ! sameValue (designed.q, q);

        if (designed.mode == newMode && ! freqChanged && ! qChanged)
            return false;

        designed.mode = mode = newMode;
        designed.frequency = frequency;
        designed.q = q;

        if (qChanged)
            r = 1.0f / (2.0f * q);

        if (freqChanged)
        {
            const float period = 1.0f / sampleRate;
            const float warped = (2.0f / period) * designTan (2.0f * pi * designFrequency (frequency, sampleRate) * period / 2.0f);
            g = warped * period / 2.0f;
        }

        k = 2.0f * r;
        hpScale = 1.0f / (1.0f + k * g + g * g);
        return true;
    }

    // The gain alone. Returns true when it changed.
    bool setGain (float gainDb) noexcept
    {
        if (sameValue (designed.gainDb, gainDb))
            return false;
        setGain (gainDb, linearGain (gainDb));
        return true;
    }

    // The gain alone, with its linear value (from linearGain()) worked out by the caller, say for a whole chunk
    // ahead of the loop that runs the band: the same design.
    void setGain (float gainDb, float linear) noexcept
    {
        designed.gainDb = gainDb;
        gain = linear;
    }

    float gainDb() const noexcept { return designed.gainDb; }

    // The linear gain of a design for `gainDb`.
    static float linearGain (float gainDb) noexcept
    {
        return std::pow (10.0f, gainDb / 20.0f);
    }

    TAVONE_PER_SAMPLE float processSample (float x) noexcept { return step (x, s1, s2); }

    // Both bands of a pair on this band's design, at once.
    TAVONE_PER_SAMPLE Lanes processLanes (Lanes x, PairLanes<SvfEqBand>& pair) const noexcept { return step (x, pair[0], pair[1]); }

    // Every state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 2> states() const noexcept { return { s1, s2 }; }
    void setStates (const std::array<float, 2>& states) noexcept { s1 = states[0]; s2 = states[1]; }

private:
    // One sample of one channel (Sample = float) or of a pair (Lanes): the same operations either way.
    template <typename Sample>
    TAVONE_PER_SAMPLE Sample step (Sample x, Sample& state1, Sample& state2) const noexcept
    {
        const Sample hp = (x - (k + g) * state1 - state2) * hpScale;
        const Sample bp = g * hp + state1;
        const Sample lp = g * bp + state2;
        state1 = g * hp + bp;
        state2 = g * bp + lp;

        switch (mode)
        {
            case lowShelf:  return x + (gain - 1.0f) * lp;
            case bell:      return x + (gain - 1.0f) * k * bp;
            case highShelf: return x + (gain - 1.0f) * hp;
            default:        return x;
        }
    }
};
} // namespace tavone::dsp
