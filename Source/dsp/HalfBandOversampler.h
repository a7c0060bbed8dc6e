#pragma once

#include "ChannelSpan.h"
#include "HalfBandDesigns.h"

#include <algorithm>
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
// changes), with four independent accumulators in flight to hide the adds' latency, or in a very short block the
// two channels' outputs side by side; each stage runs on every channel before the next stage, so the channels'
// chains of additions overlap; the histories sit in linear buffers with room for many blocks, moved back to their
// front only when the room runs out instead of being shifted by every sample.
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
            visit (channel.up1.oldest(), up1.halfOrder);
            visit (channel.up2.oldest(), up2.halfOrder);
            visit (channel.down2Even.oldest(), down2.halfOrder);
            visit (channel.down2Odd.oldest(), down2.centreDelay());
            visit (channel.down1Even.oldest(), down1.halfOrder);
            visit (channel.down1Odd.oldest(), down1.centreDelay());
        }
    }

    // Upsamples up to `maxBlock` samples per channel; the block returned (the input's channels, four times as
    // many samples) may be changed in place before processSamplesDown.
    ChannelSpan processSamplesUp (const ChannelSpan& input) noexcept
    {
        assert (input.numSamples <= maxBlockSize && input.numChannels <= numChannels);
        up (input);
        return oversampled.span (input.numChannels, input.numSamples * factor);
    }

    // Downsamples the oversampled block back into `output`, which holds as many samples as were upsampled.
    void processSamplesDown (const ChannelSpan& output) noexcept
    {
        assert (output.numSamples <= maxBlockSize && output.numChannels <= numChannels);
        down (output);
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

    // What one filter remembers: the `kept` samples before the current block, then the block. The buffer has room
    // for blocks past them, so that the kept samples move back to its front only when the room runs out: a host that
    // calls for one sample at a time would otherwise have them moved at every call.
    class History
    {
    public:
        History (size_t keptSamples, size_t maxBlock)
            : samples (keptSamples + maxBlock + std::max (maxBlock, roomForShortBlocks)), kept (keptSamples)
        {
        }

        // The oldest kept sample; the current block follows the kept ones.
        float* oldest() noexcept { return samples.data() + start; }
        const float* oldest() const noexcept { return samples.data() + start; }

        // Where the next `n` samples go, right after the kept ones.
        float* makeRoom (size_t n) noexcept
        {
            if (start + kept + n > samples.size())
            {
                std::memmove (samples.data(), samples.data() + start, kept * sizeof (float));
                start = 0;
            }
            return samples.data() + start + kept;
        }

        // The current block of `n` samples has been used: the newest `kept` samples are the next block's past.
        void advance (size_t n) noexcept { start += n; }

        void clear() noexcept
        {
            std::fill (samples.begin(), samples.end(), 0.0f);
            start = 0;
        }

    private:
        static constexpr size_t roomForShortBlocks = 512;
        std::vector<float> samples;
        size_t kept;
        size_t start = 0;
    };

    // Each channel's histories, and one stage's outputs.
    struct Channel
    {
        History up1, up2;                   // doubled inputs of each upsampler
        History down2Even, down2Odd;        // the 4x block, split
        History down1Even, down1Odd;        // the 2x block, split
        std::vector<float> scratch;         // one stage's even outputs

        Channel (const std::array<Stage, 2>& stages, size_t maxBlock)
            : up1 (stages[0].up.halfOrder, maxBlock),
              up2 (stages[1].up.halfOrder, 2 * maxBlock),
              down2Even (stages[1].down.halfOrder, 2 * maxBlock),
              down2Odd (stages[1].down.centreDelay(), 2 * maxBlock),
              down1Even (stages[0].down.halfOrder, maxBlock),
              down1Odd (stages[0].down.centreDelay(), maxBlock),
              scratch (2 * maxBlock)
        {
        }

        void clear() noexcept
        {
            for (auto* history : { &up1, &up2, &down2Even, &down2Odd, &down1Even, &down1Odd })
                history->clear();
            std::fill (scratch.begin(), scratch.end(), 0.0f);
        }
    };

    using Vector4 = float __attribute__ ((vector_size (16)));
    using Vector8 = float __attribute__ ((vector_size (32)));
    using Vector16 = float __attribute__ ((vector_size (64)));

    // out[i] = 0 + (older[i] + newer[i]) * pairs[0] + (older[i + 1] + newer[i - 1]) * pairs[1] + ...
    //          (+ centre[i] * centreTap)
    // for i in [0, n), in exactly that order for every output: groups of four vectors of outputs, then single
    // vectors, then four outputs at a time, then single outputs.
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

        // Wide vectors leave up to fifteen outputs, which four at a time still overlap.
        if constexpr (width > 4)
            for (; i + 4 <= n; i += 4)
                pairSumsAt<Vector4, 1> (older, newer, pairs, centre, centreTap, out, i);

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

    // One stage's sums on one channel: see symmetricPairSums.
    struct Sums
    {
        const float* older;
        const float* newer;
        const float* centre;
        float* out;
    };

    // Two channels' sums side by side: two outputs at a time in four lanes (the first channel's two, then the
    // second's), a last single output in two. In a short block every output is one long chain of additions; one
    // after the other, the chains wait on each other, while side by side they share their waits. Each lane does the
    // single output's operations in its order, so the bits are the same.
    static void channelPairSums (const Sums& a, const Sums& b, const std::vector<float>& pairs, float centreTap, size_t n) noexcept
    {
        const float* taps = pairs.data();
        size_t i = 0;
        for (; i + 2 <= n; i += 2)
        {
            Vector4 sum = {};
            for (size_t m = 0; m < pairs.size(); ++m)
                sum += (twoOfEach (a.older + i + m, b.older + i + m) + twoOfEach (a.newer + i - m, b.newer + i - m)) * taps[m];
            if (a.centre != nullptr)
                sum += twoOfEach (a.centre + i, b.centre + i) * centreTap;
            a.out[i] = sum[0];
            a.out[i + 1] = sum[1];
            b.out[i] = sum[2];
            b.out[i + 1] = sum[3];
        }

        if (i < n)
        {
            Vector4 sum = {};
            for (size_t m = 0; m < pairs.size(); ++m)
            {
                const Vector4 older { a.older[i + m], b.older[i + m], 0.0f, 0.0f };
                const Vector4 newer { *(a.newer + i - m), *(b.newer + i - m), 0.0f, 0.0f };
                sum += (older + newer) * taps[m];
            }
            if (a.centre != nullptr)
                sum += Vector4 { a.centre[i], b.centre[i], 0.0f, 0.0f } * centreTap;
            a.out[i] = sum[0];
            b.out[i] = sum[1];
        }
    }

    // Two consecutive samples from `a`, then two from `b`.
    static Vector4 twoOfEach (const float* a, const float* b) noexcept
    {
        using Vector2 = float __attribute__ ((vector_size (8)));
        Vector2 first, second;
        std::memcpy (&first, a, sizeof (Vector2));
        std::memcpy (&second, b, sizeof (Vector2));
        return __builtin_shufflevector (first, second, 0, 1, 2, 3);
    }

    // Shorter blocks than this run a pair of channels side by side; in longer ones each channel's outputs already
    // run side by side in the vectors.
    static constexpr size_t pairedChannelsBelow = 4;

    // One stage's sums of `n` outputs on each of `count` channels, `sumsOf (c)` telling channel c's buffers.
    template <typename Vector, typename SumsOf>
    static void stageSums (size_t count, const HalfBand& band, size_t n, SumsOf&& sumsOf) noexcept
    {
        if (count == 2 && n < pairedChannelsBelow)
            return channelPairSums (sumsOf (0), sumsOf (1), band.pairs, band.centre, n);

        for (size_t c = 0; c < count; ++c)
        {
            const Sums sums = sumsOf (c);
            symmetricPairSums<Vector> (sums.older, sums.newer, band.pairs, sums.centre, band.centre, sums.out, n);
        }
    }

    template <typename Vector>
    void upWith (const ChannelSpan& input) noexcept
    {
        const auto& first = stages[0].up;
        const auto& second = stages[1].up;
        const size_t n = input.numSamples;
        const size_t count = input.numChannels;

        for (size_t c = 0; c < count; ++c)
        {
            float* u1Now = channels[c].up1.makeRoom (n);
            const float* samples = input.channel (c);
            for (size_t i = 0; i < n; ++i)
                u1Now[i] = 2.0f * samples[i];
        }

        stageSums<Vector> (count, first, n, [this, &first] (size_t c)
        {
            auto& channel = channels[c];
            return Sums { channel.up1.oldest(), channel.up1.oldest() + first.halfOrder, nullptr, channel.scratch.data() };
        });

        // The first stage's output, doubled, is the second stage's input.
        for (size_t c = 0; c < count; ++c)
        {
            auto& channel = channels[c];
            const float* even = channel.scratch.data();
            float* u2Now = channel.up2.makeRoom (2 * n);
            const float* firstCentre = channel.up1.oldest() + first.halfOrder - first.centreLag();
            for (size_t i = 0; i < n; ++i)
            {
                u2Now[2 * i] = 2.0f * even[i];
                u2Now[2 * i + 1] = 2.0f * (firstCentre[i] * first.centre);
            }
        }

        stageSums<Vector> (count, second, 2 * n, [this, &second] (size_t c)
        {
            auto& channel = channels[c];
            return Sums { channel.up2.oldest(), channel.up2.oldest() + second.halfOrder, nullptr, channel.scratch.data() };
        });

        for (size_t c = 0; c < count; ++c)
        {
            auto& channel = channels[c];
            const float* even = channel.scratch.data();
            const float* secondCentre = channel.up2.oldest() + second.halfOrder - second.centreLag();
            float* output = oversampled.channel (c);
            for (size_t j = 0; j < 2 * n; ++j)
            {
                output[2 * j] = even[j];
                output[2 * j + 1] = secondCentre[j] * second.centre;
            }

            channel.up1.advance (n);
            channel.up2.advance (2 * n);
        }
    }

    template <typename Vector>
    void downWith (const ChannelSpan& output) noexcept
    {
        const auto& second = stages[1].down;
        const auto& first = stages[0].down;
        const size_t n = output.numSamples;
        const size_t count = output.numChannels;

        for (size_t c = 0; c < count; ++c)
        {
            auto& channel = channels[c];
            const float* input = oversampled.channel (c);
            float* e2Now = channel.down2Even.makeRoom (2 * n);
            float* o2Now = channel.down2Odd.makeRoom (2 * n);
            for (size_t j = 0; j < 2 * n; ++j)
            {
                e2Now[j] = input[2 * j];
                o2Now[j] = input[2 * j + 1];
            }
        }

        stageSums<Vector> (count, second, 2 * n, [this, &second] (size_t c)
        {
            auto& channel = channels[c];
            return Sums { channel.down2Even.oldest(), channel.down2Even.oldest() + second.halfOrder, channel.down2Odd.oldest(),
                          channel.scratch.data() };
        });

        for (size_t c = 0; c < count; ++c)
        {
            auto& channel = channels[c];
            const float* twice = channel.scratch.data();
            float* e1Now = channel.down1Even.makeRoom (n);
            float* o1Now = channel.down1Odd.makeRoom (n);
            for (size_t i = 0; i < n; ++i)
            {
                e1Now[i] = twice[2 * i];
                o1Now[i] = twice[2 * i + 1];
            }
        }

        stageSums<Vector> (count, first, n, [this, &first, &output] (size_t c)
        {
            auto& channel = channels[c];
            return Sums { channel.down1Even.oldest(), channel.down1Even.oldest() + first.halfOrder, channel.down1Odd.oldest(),
                          output.channel (c) };
        });

        for (size_t c = 0; c < count; ++c)
        {
            auto& channel = channels[c];
            channel.down2Even.advance (2 * n);
            channel.down2Odd.advance (2 * n);
            channel.down1Even.advance (n);
            channel.down1Odd.advance (n);
        }
    }

   #if TAVONE_HALF_BAND_WIDE_VECTORS
    __attribute__ ((target ("avx2"), flatten)) void upAvx2 (const ChannelSpan& input) noexcept { upWith<Vector8> (input); }
    __attribute__ ((target ("avx2"), flatten)) void downAvx2 (const ChannelSpan& output) noexcept { downWith<Vector8> (output); }
    __attribute__ ((target ("avx512f"), flatten)) void upAvx512 (const ChannelSpan& input) noexcept { upWith<Vector16> (input); }
    __attribute__ ((target ("avx512f"), flatten)) void downAvx512 (const ChannelSpan& output) noexcept { downWith<Vector16> (output); }
   #endif

    void up (const ChannelSpan& input) noexcept
    {
       #if TAVONE_HALF_BAND_WIDE_VECTORS
        if (instructionSet == InstructionSet::avx512)
            return upAvx512 (input);
        if (instructionSet == InstructionSet::avx2)
            return upAvx2 (input);
       #endif
        upWith<Vector4> (input);
    }

    void down (const ChannelSpan& output) noexcept
    {
       #if TAVONE_HALF_BAND_WIDE_VECTORS
        if (instructionSet == InstructionSet::avx512)
            return downAvx512 (output);
        if (instructionSet == InstructionSet::avx2)
            return downAvx2 (output);
       #endif
        downWith<Vector4> (output);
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
