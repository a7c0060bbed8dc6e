#pragma once

#include "ControlRanges.h"
#include "../dsp/ChannelSpan.h"
#include "../dsp/DspMath.h"
#include "../dsp/HalfBandOversampler.h"
#include "../dsp/PairLanes.h"
#include "../dsp/SvfEqBand.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

// What the chain's stages share: what a preparation tells them, the controls as a chunk reads them, the chunk as the
// stages see it, and the patterns of their loops.
namespace tavone::chain
{
// What every stage is prepared for: the sample rate, and the most samples a chunk may hold.
struct PrepareSpec
{
    double sampleRate;
    int maximumBlockSize;
};

// Every control's plain value as a chunk reads it, once as the chunk starts: every stage of the chunk sees the
// same values, and a chunk can tell whether it has the controls the chain came to rest with.
struct Controls
{
    float inGain, outGain, low, presencia, mid, high, satType, satDrive, satMix, satSolo, pcompMix, bypass;

    bool sameBitsAs (const Controls& other) const noexcept { return std::memcmp (this, &other, sizeof (Controls)) == 0; }
    bool needSaturation() const noexcept { return satSolo > ParamRanges::switchOnAbove || satMix > 0.0f; }

    // The controls from their values in the hosts' order (ParamIDs::all): `valueAt (i)` gives the i-th.
    template <typename ValueAt>
    static Controls inHostOrder (ValueAt&& valueAt) noexcept
    {
        return { valueAt (0), valueAt (1), valueAt (2), valueAt (3), valueAt (4),  valueAt (5),
                 valueAt (6), valueAt (7), valueAt (8), valueAt (9), valueAt (10), valueAt (11) };
    }
};

// The first one or two channels of a buffer: the chain runs mono or stereo, and a mono buffer has no right.
struct ChannelPair
{
    float* left;
    float* right;

    size_t numChannels() const noexcept { return right != nullptr ? 2 : 1; }

    // Sample i of both channels side by side (in mono the left one twice, so that the second lane repeats the
    // first), and back.
    dsp::Lanes lanesAt (int i) const noexcept { return dsp::Lanes { left[i], (right != nullptr ? right : left)[i] }; }

    void store (int i, dsp::Lanes samples) const noexcept
    {
        left[i] = samples[0];
        if (right != nullptr)
            right[i] = samples[1];
    }
};

// One chunk as the stages see it: its length, and the channel pairs of the main signal and of the parallel
// paths' buffers, all of that length and layout.
struct Chunk
{
    int numSamples;
    double seconds;
    ChannelPair main, lowBoost, saturation;

    size_t numChannels() const noexcept { return main.numChannels(); }
};

// A path with nothing to do (saturation mixed out, compressor off) keeps running for two seconds, so that its
// filters' and envelopes' tails die away, and then stops until it is needed again.
struct IdleRule
{
    static constexpr double secondsBeforeSkip = 2.0;
    double idleSeconds = 0.0;

    // Whether the rule's answer stays as it is while the path's need does: needed, or idle for good.
    bool isSteady() const noexcept { return idleSeconds <= 0.0 || idleSeconds > secondsBeforeSkip; }

    // Counts a chunk of `seconds`; whether the path may skip it.
    bool skips (bool needed, double seconds) noexcept
    {
        if (needed)
        {
            idleSeconds = 0.0;
            return false;
        }
        idleSeconds += seconds;
        return idleSeconds > secondsBeforeSkip;
    }
};

// The knob positions the designs at the start of two tracks were made for while both knobs stood still (none
// after a ramp, or before the first chunk).
struct SteadyDesign
{
    float first = std::numeric_limits<float>::quiet_NaN();
    float second = std::numeric_limits<float>::quiet_NaN();

    bool holds (bool ramping, float firstNow, float secondNow) const noexcept
    {
        return ! ramping && dsp::sameValue (first, firstNow) && dsp::sameValue (second, secondNow);
    }

    void remember (bool ramping, float firstNow, float secondNow) noexcept
    {
        *this = ramping ? SteadyDesign {} : SteadyDesign { firstNow, secondNow };
    }
};

// Runs `step (samples)` over a channel pair, both channels side by side (dsp::Lanes), writing each result back.
template <typename Step>
void processChannelPair (const ChannelPair& pair, int numSamples, Step&& step) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        pair.store (i, step (pair.lanesAt (i)));
}

// Runs `f (destination channel, source channel)` for the left channels of two pairs of the same layout and, in
// stereo, for their right ones.
template <typename Function>
void forEachChannel (const ChannelPair& destination, const ChannelPair& source, Function&& f) noexcept
{
    f (destination.left, static_cast<const float*> (source.left));
    if (destination.right != nullptr)
        f (destination.right, static_cast<const float*> (source.right));
}

// `destination` gets `source` times `gain`, sample for sample: a pair of the same layout, a chunk long.
inline void copyWithGain (const ChannelPair& destination, const ChannelPair& source, float gain, int numSamples) noexcept
{
    forEachChannel (destination, source, [gain, numSamples] (float* to, const float* from)
    {
        for (int i = 0; i < numSamples; ++i)
            to[i] = from[i] * gain;
    });
}

// A chunk's designs: one for every sample while a control ramps, else one for the whole chunk (a smoother that has
// arrived gives the same value throughout).
inline int designsFor (bool ramping, int numSamples) noexcept
{
    return ramping ? numSamples : 1;
}

// Two controls' positions for a chunk: each smoother aimed at its control's value and read into its track, for
// every sample while either ramps, else once. Returns whether either ramps.
template <typename Smoother>
bool readKnobPair (Smoother& first, float firstTarget, float* firstTrack, Smoother& second, float secondTarget,
                   float* secondTrack, int numSamples) noexcept
{
    first.setTargetValue (firstTarget);
    second.setTargetValue (secondTarget);
    const bool ramping = first.isSmoothing() || second.isSmoothing();
    const int designs = designsFor (ramping, numSamples);
    first.fill (firstTrack, designs);
    second.fill (secondTrack, designs);
    return ramping;
}

// Runs `process (i)` for every sample, after `design (i)` has set up the stages for it: for every sample while
// a control ramps, else `design (0)` once for the whole chunk.
template <typename Design, typename Process>
void forEachSampleDesigned (bool ramping, int numSamples, Design&& design, Process&& process)
{
    if (! ramping)
        design (0);

    for (int i = 0; i < numSamples; ++i)
    {
        if (ramping)
            design (i);
        process (i);
    }
}

// Designs a channel pair's first band for a shape and gives the second band the same design.
inline void setShapeOfPair (std::array<dsp::SvfEqBand, 2>& pair, int mode, float frequency, float q) noexcept
{
    if (pair[0].setShape (mode, frequency, q))
        dsp::copyDesign (pair[1], pair[0]);
}

// Runs `pass (units...)` on the units themselves for short chunks, else on local copies written back when it ends.
// The compiler cannot tell whether the samples a pass writes through the chunk's pointers overlap a member's state,
// so it stores and reloads every state at every sample, in its recursion's path; a copy nothing else can reach
// stays in registers. Copying costs more than it saves over a few samples (hosts that split blocks finely).
inline constexpr int workingCopiesFrom = 32;

// Each unit is copied on its own: one local per unit is what the compiler keeps in registers, where one aggregate
// of them all would be too large for it. Flattened: the pass must be inlined here, or the copies would reach it by
// address and be stored and reloaded all the same. Every level of the recursion is built for the same instructions,
// or the compiler would not inline one into the other.
#define TAVONE_PASS_ON_COPIES(name, ...)                                                                  \
    template <typename Pass>                                                                               \
    __VA_ARGS__ void name (Pass&& pass)                                                                    \
    {                                                                                                      \
        pass();                                                                                            \
    }                                                                                                      \
                                                                                                           \
    template <typename Pass, typename Unit, typename... Rest>                                              \
    [[gnu::flatten]] __VA_ARGS__ void name (Pass&& pass, Unit& unit, Rest&... rest)                        \
    {                                                                                                      \
        Unit copy = unit;                                                                                  \
        name ([&pass, &copy] (auto&... restCopies) { pass (copy, restCopies...); }, rest...);              \
        unit = copy;                                                                                       \
    }

TAVONE_PASS_ON_COPIES (passOnCopies)

// The same passes built for AVX-512's thirty-two vector registers, twice the sixteen of the instruction sets before
// it: a pass with many filters then keeps their states and designs in registers instead of storing and reloading
// some at every sample. The same operations, so the same samples.
#if defined(__x86_64__) && defined(__GNUC__)
 #define TAVONE_PASSES_WITH_MORE_REGISTERS 1
inline const bool passesHaveMoreRegisters = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
}();

TAVONE_PASS_ON_COPIES (passOnCopiesWithMoreRegisters, __attribute__ ((target ("avx512f,avx512vl"))))
#else
 #define TAVONE_PASSES_WITH_MORE_REGISTERS 0
#endif
#undef TAVONE_PASS_ON_COPIES

template <typename Pass, typename... Units>
void onWorkingCopies (int numSamples, Pass&& pass, Units&... units)
{
    if (numSamples < workingCopiesFrom)
        return pass (units...);
   #if TAVONE_PASSES_WITH_MORE_REGISTERS
    if (passesHaveMoreRegisters)
        return passOnCopiesWithMoreRegisters (pass, units...);
   #endif
    passOnCopies (pass, units...);
}

// A track designed once for the whole chunk gets that value at every sample.
inline void holdFirstValue (float* track, int designs, int numSamples) noexcept
{
    if (designs == 1)
        std::fill (track + 1, track + numSamples, track[0]);
}

// The channels of `buffer` that `oversampler` was prepared for (all of them with an accepted layout).
inline dsp::ChannelSpan oversamplerBlock (const dsp::ChannelSpan& buffer, const dsp::HalfBandOversampler& oversampler) noexcept
{
    return buffer.firstChannels (oversampler.getNumChannels());
}

// Whether each channel holds one value all through, bit for bit (at most two channels); those values go to
// `values` when given.
inline bool isSteadyChunk (const dsp::ChannelSpan& buffer, std::array<float, 2>* values = nullptr) noexcept
{
    if (buffer.numChannels > 2)
        return false;

    for (size_t c = 0; c < buffer.numChannels; ++c)
    {
        const float* samples = buffer.channel (c);
        if (! std::all_of (samples, samples + buffer.numSamples, [first = samples[0]] (float x) { return dsp::sameBits (x, first); }))
            return false;
        if (values != nullptr)
            (*values)[c] = samples[0];
    }
    return true;
}

// Calls `visit (values, count)` for the states of each unit of a pair.
template <typename Units, typename Visit>
void visitStatesOf (const Units& units, Visit&& visit)
{
    for (const auto& unit : units)
    {
        const auto states = unit.states();
        visit (states.data(), states.size());
    }
}
} // namespace tavone::chain
