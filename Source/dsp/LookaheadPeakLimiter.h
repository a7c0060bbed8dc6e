#pragma once

#include "DspMath.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavone::dsp
{
// A stereo-linked peak limiter that looks ahead by delaying the audio L - 1 samples. The gain follows the
// minimum required gain over the last L samples, smoothed by a moving average of the same length, so it has
// ramped down to what a loud sample needs exactly when that sample leaves the delay. Further reduction is
// instant; recovery is a one-pole release. Amortised constant work per sample.
struct LookaheadPeakLimiter
{
    float ceiling = 0.891250908f;
    int lookahead = 2;
    float releaseCoeff = 0.001f;
    float gain = 1.0f;
    std::vector<float> delayLine0;
    std::vector<float> delayLine1;
    int writeIndex = 0;
    std::vector<std::int64_t> minTimes;
    std::vector<float> minValues;
    int minHead = 0;
    int minCount = 0;
    std::int64_t sampleCounter = 0;
    std::vector<float> avgRing;
    int avgIndex = 0;
    double avgSum = 0.0;
    int onesInRing = 0;   // how many of the ring's newest values in a row are 1, up to its length

    static constexpr double lookaheadSeconds = 0.0015;
    static constexpr int shortestLookahead = 3;
    static constexpr int lookaheadBelowShortest = 2;
    static constexpr float ceilingDb = -1.0f;
    static constexpr float releaseSeconds = 0.1f;

    // Sizes every vector for `sampleRate` (allocates) and resets.
    void prepare (double sampleRate)
    {
        ceiling = std::pow (10.0f, ceilingDb / 20.0f);
        lookahead = static_cast<int> (std::lround (lookaheadSeconds * sampleRate));
        if (lookahead < shortestLookahead)
            lookahead = lookaheadBelowShortest;

        const auto length = static_cast<size_t> (lookahead);
        delayLine0.assign (length, 0.0f);
        delayLine1.assign (length, 0.0f);
        minTimes.assign (length + 1, 0);
        minValues.assign (length + 1, 1.0f);
        avgRing.assign (length, 1.0f);
        releaseCoeff = onePoleCoefficient (releaseSeconds, static_cast<float> (sampleRate));
        reset();
    }

    // Restarts with unity gain and empty delay lines; sizes and settings stay.
    void reset() noexcept
    {
        std::fill (delayLine0.begin(), delayLine0.end(), 0.0f);
        std::fill (delayLine1.begin(), delayLine1.end(), 0.0f);
        std::fill (minValues.begin(), minValues.end(), 1.0f);
        std::fill (minTimes.begin(), minTimes.end(), 0);
        minHead = 0;
        minCount = 0;
        sampleCounter = 0;
        std::fill (avgRing.begin(), avgRing.end(), 1.0f);
        avgIndex = 0;
        avgSum = static_cast<double> (lookahead);
        onesInRing = lookahead;
        gain = 1.0f;
        writeIndex = 0;
    }

    // Processes channel 0 and, when `channel1` is not null, channel 1 in place.
    void processSamples (float* channel0, float* channel1, int numSamples) noexcept
    {
        // Most of the time nothing comes near the ceiling and the limiter is at rest: the samples only pass the
        // delay, at the gain the release has settled on, and the window's bookkeeping moves as it would.
        if (isAtRest() && ! anyAboveCeiling (channel0, channel1, numSamples))
        {
            passAtRest (channel0, channel1, numSamples);
            return;
        }

        const int capacity = lookahead + 1;
        // The gain and its settings in locals: the compiler cannot tell whether the channels overlap the members,
        // and would write and read the gain back at every sample, in its recursion's path.
        const float limit = ceiling;
        const float release = releaseCoeff;
        float g = gain;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x0 = channel0[i];
            const float x1 = channel1 != nullptr ? channel1[i] : x0;

            const float peak = std::max (std::fabs (x0), std::fabs (x1));
            const float required = peak > limit ? limit / peak : 1.0f;

            while (minCount > 0 && minValues[index (minHead + minCount - 1, capacity)] >= required)
                --minCount;

            const auto back = index (minHead + minCount, capacity);
            minValues[back] = required;
            minTimes[back] = sampleCounter;
            ++minCount;

            while (minTimes[static_cast<size_t> (minHead)] <= sampleCounter - lookahead)
            {
                minHead = static_cast<int> (index (minHead + 1, capacity));
                --minCount;
            }

            const float windowMinimum = minValues[static_cast<size_t> (minHead)];
            ++sampleCounter;

            avgSum += static_cast<double> (windowMinimum) - static_cast<double> (avgRing[static_cast<size_t> (avgIndex)]);
            avgRing[static_cast<size_t> (avgIndex)] = windowMinimum;
            onesInRing = sameValue (windowMinimum, 1.0f) ? std::min (onesInRing + 1, lookahead) : 0;

            if (++avgIndex == lookahead)
            {
                avgIndex = 0;
                avgSum = 0.0;
                for (const auto value : avgRing)
                    avgSum += static_cast<double> (value);
            }

            const auto average = static_cast<float> (avgSum / static_cast<double> (lookahead));
            g = g > average ? average : g + (average - g) * release;

            delaySample (channel0, channel1, i, x0, x1, g);
        }
        gain = g;
    }

    // Whether the limiter is steady: at rest (isAtRest) with each delay line holding one value all through (what
    // it was fed, over and over), a value that needs no reduction. Fed those values again, it gives each back times
    // its gain and changes nothing but its positions and its clock: skipSteadyInput.
    bool isSteady() const noexcept
    {
        const auto holdsOneQuietValue = [this] (const std::vector<float>& line)
        {
            return std::fabs (line.front()) <= ceiling
                && std::all_of (line.begin(), line.end(), [&line] (float x) { return sameBits (x, line.front()); });
        };
        return isAtRest() && holdsOneQuietValue (delayLine0) && holdsOneQuietValue (delayLine1);
    }

    // Moves on by `numSamples` samples of the values its delay lines hold, from a steady state (isSteady), exactly
    // as processSamples would, without the samples: each would leave as its value times the gain.
    void skipSteadyInput (int numSamples) noexcept
    {
        advanceWindowAtRest (numSamples);
        writeIndex = static_cast<int> ((writeIndex + static_cast<std::int64_t> (numSamples)) % lookahead);
    }

    // Whether the window requires no reduction (one queued minimum of 1, a ring of ones whose sum is exactly the
    // lookahead) and the gain has come back as far as it comes: fed samples that need no reduction, the limiter
    // gives each back delayed, times its gain, and only its positions and its clock move.
    bool isAtRest() const noexcept
    {
        return minCount == 1 && sameValue (minValues[static_cast<size_t> (minHead)], 1.0f) && onesInRing == lookahead
            && std::equal_to<double>() (avgSum, static_cast<double> (lookahead)) && ! (gain > 1.0f)
            && sameValue (gain + (1.0f - gain) * releaseCoeff, gain);
    }

private:
    bool anyAboveCeiling (const float* channel0, const float* channel1, int numSamples) const noexcept
    {
        const float limit = ceiling;
        int above = 0;
        for (int i = 0; i < numSamples; ++i)
            above += std::fabs (channel0[i]) > limit ? 1 : 0;
        if (channel1 != nullptr)
            for (int i = 0; i < numSamples; ++i)
                above += std::fabs (channel1[i]) > limit ? 1 : 0;
        return above > 0;
    }

    // processSamples at rest, for samples that need no reduction: the window's minimum is 1 at every sample (each
    // new 1 takes the place of the last one queued), the moving average stays 1 and the gain where it is.
    void passAtRest (float* channel0, float* channel1, int numSamples) noexcept
    {
        const float g = gain;
        for (int i = 0; i < numSamples; ++i)
            delaySample (channel0, channel1, i, channel0[i], channel1 != nullptr ? channel1[i] : 0.0f, g);
        advanceWindowAtRest (numSamples);
    }

    // Sample i of each channel (x0, x1) goes into its delay line; the one leaving it comes out times the gain.
    TAVONE_PER_SAMPLE void delaySample (float* channel0, float* channel1, int i, float x0, float x1, float g) noexcept
    {
        const int next = writeIndex + 1 < lookahead ? writeIndex + 1 : 0;
        const auto write = static_cast<size_t> (writeIndex);
        const auto read = static_cast<size_t> (next);

        delayLine0[write] = x0;
        channel0[i] = delayLine0[read] * g;

        if (channel1 != nullptr)
        {
            delayLine1[write] = x1;
            channel1[i] = delayLine1[read] * g;
        }

        writeIndex = next;
    }

    // The window's bookkeeping after `numSamples` samples at rest: the one queued minimum is the newest sample's.
    void advanceWindowAtRest (int numSamples) noexcept
    {
        sampleCounter += numSamples;
        minTimes[static_cast<size_t> (minHead)] = sampleCounter - 1;
        avgIndex = static_cast<int> ((avgIndex + static_cast<std::int64_t> (numSamples)) % lookahead);
    }

    // Ring positions never reach twice the capacity, so one subtraction wraps them.
    static size_t index (int position, int capacity) noexcept
    {
        return static_cast<size_t> (position < capacity ? position : position - capacity);
    }
};
} // namespace tavone::dsp
