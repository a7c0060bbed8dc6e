#pragma once

#include "DspMath.h"

#include <algorithm>
#include <vector>

namespace tavone::dsp
{
// Delays every channel by the same whole number of samples: a ring per channel, one shared position.
// A delay of 0 copies straight through.
struct FixedDelay
{
    int delaySamples = 0;
    int numChannels = 0;
    std::vector<float> ring;
    int position = 0;

    // Sizes the rings (allocates) and clears them.
    void prepare (int channels, int delay)
    {
        numChannels = std::max (0, channels);
        delaySamples = std::max (0, delay);
        ring.assign (static_cast<size_t> (numChannels * delaySamples), 0.0f);
        position = 0;
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        position = 0;
    }

    // Whether every value the rings hold is smaller than `level` in magnitude.
    bool holdsBelow (float level) const noexcept { return allBelow (ring.data(), ring.size(), level); }

    // Whether every ring holds +0 only: +0 inputs then read +0 and change nothing but the position (skipSilence).
    bool isSilent() const noexcept
    {
        return std::all_of (ring.begin(), ring.end(), [] (float x) { return isPositiveZero (x); });
    }

    void skipSilence (int n) noexcept
    {
        if (delaySamples > 0)
            position = static_cast<int> ((position + static_cast<long long> (n)) % delaySamples);
    }

    // Writes `n` samples of each of `channels` inputs and reads the samples written `delaySamples` earlier.
    // Inputs and outputs may be the same arrays. Channels beyond the prepared ones are left alone.
    void process (const float* const* inputs, float* const* outputs, int channels, int n) noexcept
    {
        const int used = std::min (channels, numChannels);

        if (delaySamples == 0)
        {
            for (int c = 0; c < used; ++c)
                if (outputs[c] != inputs[c])
                    std::copy (inputs[c], inputs[c] + n, outputs[c]);
            return;
        }

        int p = position;
        for (int c = 0; c < used; ++c)
        {
            float* line = ring.data() + static_cast<size_t> (c * delaySamples);
            p = position;

            for (int i = 0; i < n; ++i)
            {
                const float x = inputs[c][i];
                outputs[c][i] = line[p];
                line[p] = x;
                if (++p == delaySamples)
                    p = 0;
            }
        }
        // Every channel ends where the others do: that is the new position, found without a division (which costs
        // more than a small chunk's copies) unless no channel ran.
        position = used > 0 ? p : static_cast<int> ((position + static_cast<long long> (n)) % delaySamples);
    }
};
} // namespace tavone::dsp
