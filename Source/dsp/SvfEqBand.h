#pragma once

#include "DspMath.h"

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
    bool cacheValid = false;
    int cachedMode = bell;
    float cachedFreq = 0.0f;
    float cachedGainDb = 0.0f;   // `gain` is always linearGain (cachedGainDb), from the start (0 dB, 1)
    float cachedQ = 0.0f;
    float k = 0.0f;          // 2 r
    float hpScale = 1.0f;    // 1 / (1 + k g + g g)

    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        s1 = s2 = 0.0f;
        cacheValid = false;
    }

    // Returns true when the design changed.
    bool setParameters (int newMode, float frequency, float gainDb, float q) noexcept
    {
        const bool freqChanged = ! (cacheValid && sameValue (cachedFreq, frequency));
        const bool gainChanged = ! (cacheValid && sameValue (cachedGainDb, gainDb));
        const bool qChanged = ! (cacheValid && sameValue (cachedQ, q));

        if (cacheValid && cachedMode == newMode && ! freqChanged && ! gainChanged && ! qChanged)
            return false;

        cacheValid = true;
        cachedMode = newMode;
        cachedFreq = frequency;
        cachedGainDb = gainDb;
        cachedQ = q;
        mode = newMode;

        // Each coefficient depends on one design value only, so a ramping gain (the usual case while a
        // knob moves) skips the tangent: the result is the same to the bit.
        if (gainChanged)
            gain = linearGain (gainDb);

        if (qChanged)
            r = 1.0f / (2.0f * q);

        if (freqChanged)
        {
            const float period = 1.0f / sampleRate;
            const float warped = (2.0f / period) * std::tan (2.0f * pi * designFrequency (frequency, sampleRate) * period / 2.0f);
            g = warped * period / 2.0f;
        }

        if (freqChanged || qChanged)
        {
            k = 2.0f * r;
            hpScale = 1.0f / (1.0f + k * g + g * g);
        }

        return true;
    }

    // The linear gain of a design for `gainDb`.
    static float linearGain (float gainDb) noexcept
    {
        return std::pow (10.0f, gainDb / 20.0f);
    }

    // Moves only the gain of a designed band, to `gainDb` whose linear gain the caller has taken from linearGain():
    // the same design as setParameters would give. A band whose gain moves every sample can so run in a loop that
    // calls no library function; such a call would make the compiler keep the filter's states in memory.
    void moveGain (float gainDb, float gainForDb) noexcept
    {
        cachedGainDb = gainDb;
        gain = gainForDb;
    }

    // Takes another band's design (as if given the same four values) and keeps this band's own states: the
    // second channel of a pair follows the first without designing again.
    void copyDesign (const SvfEqBand& other) noexcept
    {
        const float ownS1 = s1, ownS2 = s2;
        *this = other;
        s1 = ownS1;
        s2 = ownS2;
    }

    float processSample (float x) noexcept
    {
        const float hp = (x - (k + g) * s1 - s2) * hpScale;
        const float bp = g * hp + s1;
        const float lp = g * bp + s2;
        s1 = g * hp + bp;
        s2 = g * bp + lp;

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
