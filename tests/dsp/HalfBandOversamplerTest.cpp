#include "dsp/DspMath.h"
#include "dsp/HalfBandOversampler.h"

#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using tavone::dsp::HalfBandOversampler;

namespace
{
using FrameworkOversampler = juce::dsp::Oversampling<float>;
// Both oversamplers are built for this block length, and no block plan exceeds it.
constexpr size_t maxBlock = 300;
constexpr size_t signalLength = 2500;

// The framework's oversampler built as the processor used to build it: two 2x stages of the equiripple
// half-band FIR, maximum quality, fractional latency.
struct Reference
{
    FrameworkOversampler oversampler;

    // The 2 is an exponent: 2^2 = 4 times the rate. The last two flags ask for maximum quality and
    // decline rounding the latency to whole samples.
    explicit Reference (size_t numChannels)
        : oversampler (numChannels, 2, FrameworkOversampler::filterHalfBandFIREquiripple, true, false)
    {
        // Sizes the stages' buffers for the largest block, so it has to come before the first
        // processSamplesUp.
        oversampler.initProcessing (maxBlock);
    }
};

// One test case per value. A new one needs a name in nameOf, samples in makeSignal and an entry in
// the instantiation's list.
enum class Signal
{
    tone,
    noise,
    silence,
    signedZeros,
    denormals,
    hugeValues,
    infinities,
    quietNans,
    negativeNans,
    payloadNans,
    mixedNans
};

// Also supplies the test names, where GoogleTest accepts letters, digits and underscores but no
// spaces or hyphens, and no empty name.
std::string nameOf (Signal signal)
{
    switch (signal)
    {
        case Signal::tone: return "tone";
        case Signal::noise: return "noise";
        case Signal::silence: return "silence";
        case Signal::signedZeros: return "signedZeros";
        case Signal::denormals: return "denormals";
        case Signal::hugeValues: return "hugeValues";
        case Signal::infinities: return "infinities";
        case Signal::quietNans: return "quietNans";
        case Signal::negativeNans: return "negativeNans";
        case Signal::payloadNans: return "payloadNans";
        case Signal::mixedNans: return "mixedNans";
    }
    return {};
}

// These go into failure traces alone, so a hyphen does no harm here.
std::string nameOf (HalfBandOversampler::InstructionSet set)
{
    switch (set)
    {
        case HalfBandOversampler::InstructionSet::baseline: return "baseline";
        case HalfBandOversampler::InstructionSet::avx2: return "AVX2";
        case HalfBandOversampler::InstructionSet::avx512: return "AVX-512";
    }
    return {};
}

// Copies the bits instead of converting the number, which is how a NaN gets a chosen sign and
// payload.
float withBits (uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// The quiet NaN of the C++ library, the one x86 makes of invalid operations, and one with a payload.
constexpr uint32_t quietNan = 0x7fc00000u, negativeNan = 0xffc00000u, payloadNan = 0x7fc12345u;

// One channel of `signal`; channels differ (another seed, another phase).
std::vector<float> makeSignal (Signal signal, size_t channel)
{
    // Seeds 1234 and 1235 for the two channels: a repeated call gives the same samples, while a
    // mix-up of channels would show.
    std::mt19937 random (static_cast<unsigned> (1234 + channel));
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> oneIn (0, 40);
    std::vector<float> samples (signalLength);

    for (size_t i = 0; i < signalLength; ++i)
    {
        // Computed for each kind of signal because the infinity and NaN cases use it between their
        // special values. Channel 1 runs one radian ahead of channel 0.
        const float tone = 0.8f * std::sin (0.031f * static_cast<float> (i) + static_cast<float> (channel));
        float& s = samples[i];

        switch (signal)
        {
            case Signal::tone: s = tone; break;
            case Signal::noise: s = unit (random); break;
            case Signal::silence: s = 0.0f; break;
            case Signal::signedZeros: s = unit (random) < 0.0f ? -0.0f : 0.0f; break;
            // At most 4000 denormal steps, about 5.6e-42, far below the smallest normal float of
            // about 1.2e-38.
            case Signal::denormals: s = unit (random) * std::numeric_limits<float>::denorm_min() * 4000.0f; break;
            // Each sample is finite, but two of them can overflow when added: 3.0e38 + 3.0e38 is
            // above the float limit of about 3.4e38.
            case Signal::hugeValues: s = unit (random) < 0.0f ? -3.0e38f : 3.2e38f * unit (random); break;
            case Signal::infinities:
                // oneIn draws from 0 to 40, both included, so about one sample in 41 is special,
                // some 61 in a channel of 2500.
                s = oneIn (random) == 0 ? (unit (random) < 0.0f ? -1.0f : 1.0f) * std::numeric_limits<float>::infinity() : tone;
                break;
            case Signal::quietNans: s = oneIn (random) != 0 ? tone : withBits (quietNan); break;
            case Signal::negativeNans: s = oneIn (random) != 0 ? tone : withBits (negativeNan); break;
            case Signal::payloadNans: s = oneIn (random) != 0 ? tone : withBits (payloadNan); break;
            // The pattern follows the sample's position, so NaNs with different bits can meet
            // within one filter's length.
            case Signal::mixedNans: s = oneIn (random) != 0 ? tone : withBits (std::array<uint32_t, 3> { quietNan, negativeNan, payloadNan }[i % 3]); break;
        }
    }
    return samples;
}

// Something nonlinear between up and down, the same for both oversamplers.
void shape (float* samples, size_t numSamples)
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        float& s = samples[i];
        // For example, 0.8 becomes 0.8 - 0.2 * 0.512 = 0.6976. The cubic term adds content that
        // the upsampling filters did not produce, which the way down must then treat alike in
        // both.
        s = s - 0.2f * s * s * s;
    }
}

// A view that owns nothing: the buffer must outlive it, and processSamplesDown writes its result
// through it into the buffer.
tavone::dsp::ChannelSpan firstSamplesOf (juce::AudioBuffer<float>& buffer, size_t numSamples)
{
    return { buffer.getArrayOfWritePointers(), static_cast<size_t> (buffer.getNumChannels()), numSamples };
}

// When two NaNs of different bit patterns meet in an addition, which one comes out is not set by IEEE 754: x86
// keeps the first operand, and compilers swap the operands of additions as they please, so that even the
// framework's own class built another way would differ. Only there may two NaNs differ.
bool sameSamples (const float* a, const float* b, size_t n, bool nanPayloadsMayDiffer)
{
    // Bits are compared first, so a zero of the wrong sign counts as a difference too.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0 && ! (nanPayloadsMayDiffer && std::isnan (a[i]) && std::isnan (b[i])))
            return false;
    return true;
}

// The first index where two channels differ, as a readable line.
std::string firstDifference (const float* expected, const float* actual, size_t n)
{
    // Goes by bits alone, without the allowance for NaNs that sameSamples can make.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (expected + i, actual + i, sizeof (float)) != 0)
            return "sample " + std::to_string (i) + ": expected " + std::to_string (expected[i]) + ", got " + std::to_string (actual[i]);
    return "none";
}

struct BlockPlan
{
    std::string name;
    std::vector<size_t> sizes;   // used in turn, over and over
};

std::vector<BlockPlan> blockPlans()
{
    // Short blocks take paths of their own (outputs of both channels side by side, narrower vectors), and a
    // history moves back to its buffer's front only after many of them; the mixed plan switches between paths.
    std::vector<BlockPlan> plans { { "1", { 1 } },   { "2", { 2 } },     { "3", { 3 } },         { "7", { 7 } },
                                   { "64", { 64 } }, { "256", { 256 } }, { "max", { maxBlock } }, { "mixed", { 1, 2, 3, 1, 5, 1, 17, 4, 300, 2 } } };

    std::mt19937 random (99);
    std::uniform_int_distribution<size_t> size (1, maxBlock);
    BlockPlan randomSizes { "random", {} };
    for (int b = 0; b < 40; ++b)
        randomSizes.sizes.push_back (size (random));
    plans.push_back (randomSizes);
    return plans;
}

// Runs `signal` through both oversamplers block by block (resetting both half-way) and checks that every
// upsampled block and every downsampled output is the framework's, byte for byte (NaNs aside where
// differently patterned NaNs meet).
void expectSameSamples (Signal signal, size_t numChannels, HalfBandOversampler::InstructionSet set, const BlockPlan& plan, bool shaped)
{
    SCOPED_TRACE (nameOf (signal) + ", " + std::to_string (numChannels) + " channel(s), " + nameOf (set)
                  + ", blocks " + plan.name + (shaped ? ", shaped" : ""));

    Reference reference (numChannels);
    HalfBandOversampler oversampler (numChannels, maxBlock);
    oversampler.useInstructionSet (set);
    // Without this check, an ignored request would let another instruction set pass under this
    // one's name.
    ASSERT_EQ (oversampler.getInstructionSet(), set);

    const bool nanPayloadsMayDiffer = signal == Signal::mixedNans;
    std::vector<std::vector<float>> input;
    for (size_t c = 0; c < numChannels; ++c)
        input.push_back (makeSignal (signal, c));

    // One buffer for each oversampler, since both write their downsampled output over their input.
    juce::AudioBuffer<float> expected ((int) numChannels, (int) maxBlock), actual ((int) numChannels, (int) maxBlock);
    size_t start = 0;
    bool wasReset = false;

    for (size_t b = 0; start < signalLength; ++b)
    {
        // The reset waits for the first block boundary at or after sample 1250: 1280 for blocks of
        // 256, 1500 for blocks of 300. The signal goes on afterwards, so history left behind in
        // one of them would show as a difference.
        if (! wasReset && start >= signalLength / 2)
        {
            reference.oversampler.reset();
            oversampler.reset();
            wasReset = true;
        }

        // The last block takes what is left: with blocks of 256, nine make 2304 samples and the
        // tenth has 196.
        const size_t n = std::min (plan.sizes[b % plan.sizes.size()], signalLength - start);
        for (size_t c = 0; c < numChannels; ++c)
        {
            expected.copyFrom ((int) c, 0, input[c].data() + start, (int) n);
            actual.copyFrom ((int) c, 0, input[c].data() + start, (int) n);
        }

        auto expectedBlock = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, n);
        const auto actualBlock = firstSamplesOf (actual, n);
        // Both results are views of storage inside the oversamplers. shape changes that storage in
        // place, and processSamplesDown, which is given just the original block, reads the shaped
        // samples from there. The views must therefore be used before the next call to
        // processSamplesUp.
        auto expectedUp = reference.oversampler.processSamplesUp (expectedBlock);
        const auto actualUp = oversampler.processSamplesUp (actualBlock);

        ASSERT_EQ (actualUp.numSamples, 4 * n);
        ASSERT_EQ (actualUp.numChannels, numChannels);
        for (size_t c = 0; c < numChannels; ++c)
            ASSERT_TRUE (sameSamples (expectedUp.getChannelPointer (c), actualUp.channel (c), 4 * n, nanPayloadsMayDiffer))
                << "upsampled, block starting at " << start << ", channel " << c << ", "
                << firstDifference (expectedUp.getChannelPointer (c), actualUp.channel (c), 4 * n);

        if (shaped)
            for (size_t c = 0; c < numChannels; ++c)
            {
                shape (expectedUp.getChannelPointer (c), 4 * n);
                shape (actualUp.channel (c), 4 * n);
            }

        reference.oversampler.processSamplesDown (expectedBlock);
        oversampler.processSamplesDown (actualBlock);

        for (size_t c = 0; c < numChannels; ++c)
            ASSERT_TRUE (sameSamples (expectedBlock.getChannelPointer (c), actualBlock.channel (c), n, nanPayloadsMayDiffer))
                << "downsampled, block starting at " << start << ", channel " << c << ", "
                << firstDifference (expectedBlock.getChannelPointer (c), actualBlock.channel (c), n);

        start += n;
    }
}

// Keeps the order from baseline upwards. Sets that are not supported are left out, because
// expectSameSamples asserts that the requested set is really in use.
std::vector<HalfBandOversampler::InstructionSet> supportedSets()
{
    std::vector<HalfBandOversampler::InstructionSet> sets;
    for (auto set : { HalfBandOversampler::InstructionSet::baseline, HalfBandOversampler::InstructionSet::avx2,
                      HalfBandOversampler::InstructionSet::avx512 })
        if (HalfBandOversampler::supports (set))
            sets.push_back (set);
    return sets;
}

// Only the signal is a parameter, so a failing kind of signal is named in the test's name; the
// other dimensions are loops inside the test.
class HalfBandOversamplerIdentity : public ::testing::TestWithParam<Signal>
{
};
} // namespace

TEST_P (HalfBandOversamplerIdentity, GivesTheFrameworksSamplesBitForBit)
{
    for (bool flushDenormals : { false, true })
    {
        SCOPED_TRACE (flushDenormals ? "denormals flushed" : "denormals kept");
        // The optional lets one loop body run with or without the scope. It is destroyed at the
        // end of each pass, which puts the thread's floating-point mode back.
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals.emplace();

        // Two channel counts, seven plans and shaping on or off make 28 runs for each instruction
        // set. A failed ASSERT leaves expectSameSamples but not these loops, so the remaining
        // combinations still run.
        for (size_t numChannels : { 1u, 2u })
            for (auto set : supportedSets())
                for (const auto& plan : blockPlans())
                    for (bool shaped : { false, true })
                        expectSameSamples (GetParam(), numChannels, set, plan, shaped);
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, HalfBandOversamplerIdentity,
                          ::testing::Values (Signal::tone, Signal::noise, Signal::silence, Signal::signedZeros, Signal::denormals,
                                             Signal::hugeValues, Signal::infinities, Signal::quietNans, Signal::negativeNans,
                                             Signal::payloadNans, Signal::mixedNans),
                          [] (const auto& test) { return nameOf (test.param); });

TEST (HalfBandOversampler, ReportsTheFrameworksFractionalLatency)
{
    Reference reference (2);
    HalfBandOversampler oversampler (2, maxBlock);
    // Exact equality is fair here: 196 / 4 = 49 and 84 / 8 = 10.5 add up to 59.5, which a float
    // holds exactly.
    EXPECT_EQ (oversampler.getLatencyInSamples(), reference.oversampler.getLatencyInSamples());
    // (118 + 78) / 2 / 2 + (50 + 34) / 2 / 4 for the four filter orders of this design.
    EXPECT_EQ (oversampler.getLatencyInSamples(), 59.5f);
}

TEST (HalfBandOversampler, ProcessesWithoutAllocating)
{
    HalfBandOversampler oversampler (2, maxBlock);
    juce::AudioBuffer<float> buffer (2, (int) maxBlock);
    buffer.clear();

    // Built before the counter starts, since filling a vector allocates. Switching the instruction
    // set and resetting happen inside the counted scope and must not allocate either.
    const auto sets = supportedSets();
    testsupport::ScopedAllocationCount count;
    for (auto set : sets)
    {
        oversampler.useInstructionSet (set);
        for (size_t n : { size_t { 1 }, size_t { 7 }, maxBlock })
        {
            const auto sub = firstSamplesOf (buffer, n);
            oversampler.processSamplesUp (sub);
            oversampler.processSamplesDown (sub);
        }
        oversampler.reset();
    }
    EXPECT_EQ (count.allocations(), 0);
}

// The taps the oversampler is built from are the framework's designer's for the same widths and levels, every one
// of them to the bit, and the odd ones zero but the centre.
TEST (HalfBandOversampler, ItsTapsAreTheFrameworksDesignBitForBit)
{
    namespace halfband = tavone::dsp::halfband;
    for (const auto& design : { halfband::stage1Up, halfband::stage1Down, halfband::stage2Up, halfband::stage2Down })
    {
        SCOPED_TRACE ("width " + std::to_string (design.transitionWidth) + ", " + std::to_string (design.stopbandDb) + " dB");
        const auto framework = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (design.transitionWidth, design.stopbandDb);
        // Points into the object that `framework` keeps alive, so it is valid as long as that is.
        const float* taps = framework->getRawCoefficients();
        const size_t order = framework->getFilterOrder();
        // Stops here on a mismatch, because the loop below derives its indices into evenTaps from
        // this order.
        ASSERT_EQ (design.order(), order);

        // The zeros may come with either sign: they are never multiplied.
        for (size_t k = 0; k <= order; ++k)
        {
            // Folds the symmetric filter onto one half. With order 118, taps 2 and 116 both lie 2
            // from an edge and share evenTaps[1]. The centre, tap 59, is an odd distance away, so
            // it has to be picked out before the branch that expects odd taps to be zero.
            const size_t fromEdge = std::min (k, order - k);
            if (fromEdge == order / 2)
                EXPECT_TRUE (tavone::dsp::sameBits (taps[k], design.centreTap)) << "centre tap: " << taps[k];
            else if (fromEdge % 2 == 0)
                EXPECT_TRUE (tavone::dsp::sameBits (taps[k], design.evenTaps[fromEdge / 2])) << "tap " << k << ": " << taps[k];
            else
                EXPECT_EQ (taps[k], 0.0f) << "tap " << k;
        }
    }
}
