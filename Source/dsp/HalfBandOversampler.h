#pragma once

#include "ChannelSpan.h"
#include "HalfBandDesigns.h"

#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
 #define TAVONE_HALF_BAND_WIDE_VECTORS 1
#else
 #define TAVONE_HALF_BAND_WIDE_VECTORS 0
#endif

namespace tavone::dsp
{
// 4x oversampling in two 2x stages of linear-phase half-band FIR filters: the framework's maximum-quality
// equiripple oversampler (half-band FIR equiripple filters, fractional latency), its coefficients those of the
// framework's own designer (HalfBandDesigns.h), giving the framework's samples bit for bit.
//
// Why the samples are the same: every output sums its own symmetric tap pairs in the framework's order, each
// pair added before it is multiplied, starting from zero, the centre tap last; doubling on the way up is exact;
// nothing is fused (the project is built never to fuse a multiply and an add, which AVX-512 could).
// Why it is fast: vectors run several consecutive outputs side by side (each lane one output, so no rounding
// changes), with four independent accumulators in flight to hide the adds' latency; the histories sit in
// linear buffers moved once a block instead of being shifted by every sample.
class HalfBandOversampler
{
public:
    static constexpr size_t factor = 4;

    // The per-sample loops exist for the baseline instruction set (four outputs side by side), AVX2 (eight) and
    // AVX-512 (sixteen); the widest one the machine supports is used.
    enum class InstructionSet
    {
        baseline,
        avx2,
        avx512
    };

    // Designs the filters and sizes every buffer for blocks of up to `maxBlock` samples: all allocation is here.
    HalfBandOversampler (size_t numChannelsToUse, size_t maxBlock)
        : numChannels (numChannelsToUse),
          maxBlockSize (maxBlock),
          stages { Stage (halfband::stage1Up, halfband::stage1Down), Stage (halfband::stage2Up, halfband::stage2Down) },
          channels (numChannelsToUse, Channel (stages, maxBlock))
    {
        oversampled.allocate (numChannelsToUse, maxBlock * factor);
        latency = stages[0].latency / 2.0f + stages[1].latency / 4.0f;

        for (auto set : { InstructionSet::avx2, InstructionSet::avx512 })
            if (supports (set))
                instructionSet = set;
    }

    static bool supports (InstructionSet set) noexcept
    {
        if (set == InstructionSet::baseline)
            return true;
       #if TAVONE_HALF_BAND_WIDE_VECTORS
        if (set == InstructionSet::avx2)
            return __builtin_cpu_supports ("avx2") != 0;
        return __builtin_cpu_supports ("avx512f") != 0;
       #else
        return false;
       #endif
    }

    // For tests that check both loops; ignored for a set the machine does not support.
    void useInstructionSet (InstructionSet set) noexcept
    {
        if (supports (set))
            instructionSet = set;
    }

    InstructionSet getInstructionSet() const noexcept { return instructionSet; }
    size_t getNumChannels() const noexcept { return numChannels; }

    // The same fractional figure the framework reports for this design.
    float getLatencyInSamples() const noexcept { return latency; }

    void reset() noexcept
    {
        for (auto& channel : channels)
            channel.clear();

        oversampled.clear();
    }

    // Calls `visit (samples, count)` for every history that the next block reads (what the oversampler
    // remembers), channel by channel, in the same order every time.
    template <typename Visit>
    void forEachHistory (Visit&& visit) const
    {
        const auto& up1 = stages[0].up;
        const auto& up2 = stages[1].up;
        const auto& down1 = stages[0].down;
        const auto& down2 = stages[1].down;

        for (const auto& channel : channels)
        {
            visit (channel.up1.data(), up1.halfOrder);
            visit (channel.up2.data(), up2.halfOrder);
            visit (channel.down2Even.data(), down2.halfOrder);
            visit (channel.down2Odd.data(), down2.centreDelay());
            visit (channel.down1Even.data(), down1.halfOrder);
            visit (channel.down1Odd.data(), down1.centreDelay());
        }
    }

    // Upsamples up to `maxBlock` samples per channel; the block returned (the input's channels, four times as
    // many samples) may be changed in place before processSamplesDown.
    ChannelSpan processSamplesUp (const ChannelSpan& input) noexcept
    {
        const auto n = input.numSamples;
        assert (n <= maxBlockSize && input.numChannels <= numChannels);

        for (size_t c = 0; c < input.numChannels; ++c)
            upChannel (channels[c], input.channel (c), oversampled.channel (c), n);

        return oversampled.span (input.numChannels, n * factor);
    }

    // Downsamples the oversampled block back into `output`, which holds as many samples as were upsampled.
    void processSamplesDown (const ChannelSpan& output) noexcept
    {
        const auto n = output.numSamples;
        assert (n <= maxBlockSize && output.numChannels <= numChannels);

        for (size_t c = 0; c < output.numChannels; ++c)
            downChannel (channels[c], oversampled.channel (c), output.channel (c), n);
    }

private:
    // One half-band filter of order 4k + 2 (119 taps for the first stage's upsampler, say). Its non-zero taps are
    // the centre one and pairs at equal distance either side of it; over the history of the samples it filters
    // (the even-numbered ones, on the way down) the newest `halfOrder` + 1 samples meet the pairs.
    struct HalfBand
    {
        size_t order = 0;
        size_t halfOrder = 0;
        std::vector<float> pairs;   // tap 0, 2, 4, ... up to the centre
        float centre = 0.0f;

        explicit HalfBand (const halfband::Design& design)
            : order (design.order()),
              halfOrder (order / 2),
              pairs (design.evenTaps, design.evenTaps + design.numEvenTaps),
              centre (design.centreTap)
        {
        }

        // Upsampling: the odd output of input p is the centre tap times input p - centreLag.
        size_t centreLag() const noexcept { return (halfOrder - 1) / 2; }
        // Downsampling: the centre tap meets the odd input this many inputs before the current even one.
        size_t centreDelay() const noexcept { return halfOrder / 2 + 1; }
    };

    struct Stage
    {
        HalfBand up, down;
        float latency;

        Stage (const halfband::Design& upDesign, const halfband::Design& downDesign)
            : up (upDesign), down (downDesign),
              latency (static_cast<float> (up.order + down.order) * 0.5f)
        {
        }
    };

    // Each history buffer holds what the filter needs from earlier blocks, then the current block's samples.
    struct Channel
    {
        std::vector<float> up1, up2;                     // doubled inputs of each upsampler
        std::vector<float> down2Even, down2Odd;          // the 4x block, split
        std::vector<float> down1Even, down1Odd;          // the 2x block, split
        std::vector<float> scratch;                      // one stage's even outputs

        Channel (const std::array<Stage, 2>& stages, size_t maxBlock)
            : up1 (stages[0].up.halfOrder + maxBlock),
              up2 (stages[1].up.halfOrder + 2 * maxBlock),
              down2Even (stages[1].down.halfOrder + 2 * maxBlock),
              down2Odd (stages[1].down.centreDelay() + 2 * maxBlock),
              down1Even (stages[0].down.halfOrder + maxBlock),
              down1Odd (stages[0].down.centreDelay() + maxBlock),
              scratch (2 * maxBlock)
        {
        }

        void clear() noexcept
        {
            for (auto* buffer : { &up1, &up2, &down2Even, &down2Odd, &down1Even, &down1Odd, &scratch })
                std::fill (buffer->begin(), buffer->end(), 0.0f);
        }
    };

    using Vector4 = float __attribute__ ((vector_size (16)));
    using Vector8 = float __attribute__ ((vector_size (32)));
    using Vector16 = float __attribute__ ((vector_size (64)));

    // out[i] = 0 + (older[i] + newer[i]) * pairs[0] + (older[i + 1] + newer[i - 1]) * pairs[1] + ...
    //          (+ centre[i] * centreTap)
    // for i in [0, n), in exactly that order for every output: groups of four vectors of outputs, then single
    // vectors, then single outputs.
    template <typename Vector>
    static void symmetricPairSums (const float* older, const float* newer, const std::vector<float>& pairs,
                                   const float* centre, float centreTap, float* out, size_t n) noexcept
    {
        constexpr size_t width = sizeof (Vector) / sizeof (float);
        size_t i = 0;

        for (; i + 4 * width <= n; i += 4 * width)
            pairSumsAt<Vector, 4> (older, newer, pairs, centre, centreTap, out, i);

        for (; i + width <= n; i += width)
            pairSumsAt<Vector, 1> (older, newer, pairs, centre, centreTap, out, i);

        for (; i < n; ++i)
            pairSumsAt<float, 1> (older, newer, pairs, centre, centreTap, out, i);
    }

    // The outputs from i on, `groups` times `Vector` of them, each group with its own sums so that the additions
    // of the groups overlap.
    template <typename Vector, size_t groups>
    static void pairSumsAt (const float* older, const float* newer, const std::vector<float>& pairs,
                            const float* centre, float centreTap, float* out, size_t i) noexcept
    {
        constexpr size_t width = sizeof (Vector) / sizeof (float);
        const float* taps = pairs.data();
        Vector sum[groups] = {};

        for (size_t m = 0; m < pairs.size(); ++m)
            for (size_t g = 0; g < groups; ++g)
            {
                Vector a, b;
                std::memcpy (&a, older + i + g * width + m, sizeof (Vector));
                std::memcpy (&b, newer + i + g * width - m, sizeof (Vector));
                sum[g] += (a + b) * taps[m];
            }

        for (size_t g = 0; g < groups; ++g)
        {
            if (centre != nullptr)
            {
                Vector c;
                std::memcpy (&c, centre + i + g * width, sizeof (Vector));
                sum[g] += c * centreTap;
            }

            // A single output is stored as a float: copied as bytes, the compiler keeps its sum in an integer
            // register and moves it back and forth inside the chain of additions.
            if constexpr (width == 1)
                out[i + g] = sum[g];
            else
                std::memcpy (out + i + g * width, &sum[g], sizeof (Vector));
        }
    }

    // Keeps the last `kept` samples of a history buffer whose current block of `n` samples has been used.
    static void keepHistory (std::vector<float>& buffer, size_t kept, size_t n) noexcept
    {
        std::memmove (buffer.data(), buffer.data() + n, kept * sizeof (float));
    }

    template <typename Vector>
    void upChannelWith (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        const auto& first = stages[0].up;
        const auto& second = stages[1].up;
        float* even = channel.scratch.data();

        float* u1 = channel.up1.data();
        float* u1Now = u1 + first.halfOrder;
        for (size_t i = 0; i < n; ++i)
            u1Now[i] = 2.0f * input[i];

        symmetricPairSums<Vector> (u1, u1Now, first.pairs, nullptr, 0.0f, even, n);

        // The first stage's output, doubled, is the second stage's input.
        float* u2 = channel.up2.data();
        float* u2Now = u2 + second.halfOrder;
        const float* firstCentre = u1Now - first.centreLag();
        for (size_t i = 0; i < n; ++i)
        {
            u2Now[2 * i] = 2.0f * even[i];
            u2Now[2 * i + 1] = 2.0f * (firstCentre[i] * first.centre);
        }

        symmetricPairSums<Vector> (u2, u2Now, second.pairs, nullptr, 0.0f, even, 2 * n);

        const float* secondCentre = u2Now - second.centreLag();
        for (size_t j = 0; j < 2 * n; ++j)
        {
            output[2 * j] = even[j];
            output[2 * j + 1] = secondCentre[j] * second.centre;
        }

        keepHistory (channel.up1, first.halfOrder, n);
        keepHistory (channel.up2, second.halfOrder, 2 * n);
    }

    template <typename Vector>
    void downChannelWith (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        const auto& second = stages[1].down;
        const auto& first = stages[0].down;

        float* e2 = channel.down2Even.data();
        float* o2 = channel.down2Odd.data();
        float* e2Now = e2 + second.halfOrder;
        float* o2Now = o2 + second.centreDelay();
        for (size_t j = 0; j < 2 * n; ++j)
        {
            e2Now[j] = input[2 * j];
            o2Now[j] = input[2 * j + 1];
        }

        float* twice = channel.scratch.data();
        symmetricPairSums<Vector> (e2, e2Now, second.pairs, o2, second.centre, twice, 2 * n);

        float* e1 = channel.down1Even.data();
        float* o1 = channel.down1Odd.data();
        float* e1Now = e1 + first.halfOrder;
        float* o1Now = o1 + first.centreDelay();
        for (size_t i = 0; i < n; ++i)
        {
            e1Now[i] = twice[2 * i];
            o1Now[i] = twice[2 * i + 1];
        }

        symmetricPairSums<Vector> (e1, e1Now, first.pairs, o1, first.centre, output, n);

        keepHistory (channel.down2Even, second.halfOrder, 2 * n);
        keepHistory (channel.down2Odd, second.centreDelay(), 2 * n);
        keepHistory (channel.down1Even, first.halfOrder, n);
        keepHistory (channel.down1Odd, first.centreDelay(), n);
    }

   #if TAVONE_HALF_BAND_WIDE_VECTORS
    __attribute__ ((target ("avx2"), flatten)) void upChannelAvx2 (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        upChannelWith<Vector8> (channel, input, output, n);
    }

    __attribute__ ((target ("avx2"), flatten)) void downChannelAvx2 (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        downChannelWith<Vector8> (channel, input, output, n);
    }

    __attribute__ ((target ("avx512f"), flatten)) void upChannelAvx512 (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        upChannelWith<Vector16> (channel, input, output, n);
    }

    __attribute__ ((target ("avx512f"), flatten)) void downChannelAvx512 (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
        downChannelWith<Vector16> (channel, input, output, n);
    }
   #endif

    void upChannel (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
       #if TAVONE_HALF_BAND_WIDE_VECTORS
        if (instructionSet == InstructionSet::avx512)
            return upChannelAvx512 (channel, input, output, n);
        if (instructionSet == InstructionSet::avx2)
            return upChannelAvx2 (channel, input, output, n);
       #endif
        upChannelWith<Vector4> (channel, input, output, n);
    }

    void downChannel (Channel& channel, const float* input, float* output, size_t n) const noexcept
    {
       #if TAVONE_HALF_BAND_WIDE_VECTORS
        if (instructionSet == InstructionSet::avx512)
            return downChannelAvx512 (channel, input, output, n);
        if (instructionSet == InstructionSet::avx2)
            return downChannelAvx2 (channel, input, output, n);
       #endif
        downChannelWith<Vector4> (channel, input, output, n);
    }

    size_t numChannels;
    size_t maxBlockSize;
    std::array<Stage, 2> stages;
    std::vector<Channel> channels;
    ChannelBuffer oversampled;
    float latency = 0.0f;
    InstructionSet instructionSet = InstructionSet::baseline;
};
} // namespace tavone::dsp
