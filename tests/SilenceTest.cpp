// Silence after the tails have died away passes without running the chain: the samples must be the chain's own,
// bit for bit, before, during and after, against a processor that never skips.
#include "support/AllocationCounter.h"
#include "support/ChainHarness.h"
#include "../Source/presets/FactoryPresets.h"
#include "../tools/render/DemoBassLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using testsupport::ChainHarness;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;
// Host blocks in turn: chunks of every size, so that rest is reached and left anywhere within them.
constexpr int hostBlocks[] { 256, 1, 480, 37, 512, 100 };
// PRESENCIA's slow follower (500 ms) takes the longest to fall from a full-scale note to +0: about 44 s.
constexpr double tailsDieWithinSeconds = 46.0;

struct Setting
{
    std::string name;
    std::array<float, 12> values;
    int numChannels;
};

void PrintTo (const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

std::vector<Setting> settings()
{
    std::vector<Setting> all;
    for (const auto& preset : tavone::presets::factoryPresets)
        all.push_back ({ preset.name, preset.values, 2 });

    //                        IN OUT LOW PRES MID HIGH TYPE DRV MIX SOLO COMP BYP
    all.push_back ({ "Defaults", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 2 });             // both paths go idle
    all.push_back ({ "Solo", { 2, -1, 3, 4, -2, 1, 1, 6, 5, 1, 4, 0 }, 2 });                // the tone section stops
    all.push_back ({ "Cuts", { -3, 5, -8, -6, -10, -9, 0, 10, 10, 0, 10, 0 }, 2 });
    all.push_back ({ "Mono", { 1, -2, 2, 3, 1, 2, 1, 4, 3, 0, 6, 0 }, 1 });
    all.push_back ({ "Bypassed", { 1, -2, 2, 3, 1, 2, 1, 4, 3, 0, 6, 1 }, 2 });
    return all;
}

// A setting's name as a test's: its letters and digits.
std::string nameOf (const ::testing::TestParamInfo<Setting>& test)
{
    auto name = test.param.name;
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum (static_cast<unsigned char> (c)); }), name.end());
    return name;
}

void apply (ChainHarness& chain, const std::array<float, 12>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        chain.set (tavone::presets::parameterOrder[i], values[i]);
}

// Plays the same host blocks through both chains and expects the same bits out. `source` null is silence,
// otherwise the demo from `from`, a little later and softer on the right.
class TwoChains
{
public:
    explicit TwoChains (int channels, std::vector<int> blocks = { std::begin (hostBlocks), std::end (hostBlocks) })
        : skipping (rate, preparedBlock, channels), neverSkipping (rate, preparedBlock, channels), blockSizes (std::move (blocks))
    {
        neverSkipping.processor.setSkipsSilence (false);
    }

    bool play (const juce::AudioBuffer<float>* source, int from, double seconds)
    {
        const int length = static_cast<int> (seconds * rate);
        const int numChannels = skipping.processor.getTotalNumInputChannels();
        for (int done = 0; done < length;)
        {
            const int n = std::min (blockSizes[nextBlock++ % blockSizes.size()], length - done);
            a.setSize (numChannels, n, false, false, true);
            a.clear();
            if (source != nullptr)
                for (int c = 0; c < numChannels; ++c)
                {
                    a.copyFrom (c, 0, *source, 0, from + done + 40 * c, n);
                    a.applyGain (c, 0, n, c == 0 ? 1.0f : 0.7f);
                }
            b.makeCopyOf (a, true);

            skipping.processor.processBlock (a, midi);
            neverSkipping.processor.processBlock (b, midi);

            for (int c = 0; c < numChannels; ++c)
                if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (n)) != 0)
                {
                    ADD_FAILURE() << "the samples differ in channel " << c << " within " << n << " samples from "
                                  << (played + done) / rate << " s";
                    return false;
                }
            done += n;
        }
        played += length;
        return true;
    }

    ChainHarness skipping, neverSkipping;

private:
    std::vector<int> blockSizes;
    juce::AudioBuffer<float> a { 2, preparedBlock }, b { 2, preparedBlock };
    juce::MidiBuffer midi;
    size_t nextBlock = 0;
    long long played = 0;
};

class SilenceSkipping : public ::testing::TestWithParam<Setting>
{
};
} // namespace

TEST_P (SilenceSkipping, GivesTheChainsOwnSamplesBitForBit)
{
    const auto& setting = GetParam();
    const bool bypassed = setting.values[11] > 0.5f;
    const auto demo = synthesiseDemoBassLine (rate);
    TwoChains chains (setting.numChannels);
    for (auto* chain : { &chains.skipping, &chains.neverSkipping })
    {
        apply (*chain, setting.values);
        // The rest the chain finds by itself, with filters stopped near 1e-37 (the tails' end is tested below).
        chain->processor.setEndsTails (false);
    }

    // A phrase, then silence long enough for every tail to die away.
    ASSERT_TRUE (chains.play (&demo, static_cast<int> (1.0 * rate), 0.4));
    {
        const testsupport::ScopedAllocationCount count;
        ASSERT_TRUE (chains.play (nullptr, 0, tailsDieWithinSeconds));
        EXPECT_EQ (count.allocations(), 0);
    }
    const auto skippedInTheLongSilence = chains.skipping.processor.getSkippedSilentChunks();
    if (bypassed)
    {
        EXPECT_EQ (skippedInTheLongSilence, 0) << "a bypassed chain does not run: nothing to skip";
    }
    else
    {
        EXPECT_GT (skippedInTheLongSilence, 1000) << "the chain never came to rest";
    }

    // Controls moved in the silence: their ramps run, and rest comes back once they have arrived.
    for (auto* chain : { &chains.skipping, &chains.neverSkipping })
    {
        chain->set ("LOW", setting.values[2] + 1.0f);
        chain->set ("MID", setting.values[4] - 1.0f);
        chain->set ("SAT_TYPE", 1.0f - setting.values[6]);
        chain->set ("PCOMP_MIX", setting.values[10] + 1.0f);
    }
    ASSERT_TRUE (chains.play (nullptr, 0, 1.0));
    if (! bypassed)
    {
        EXPECT_GT (chains.skipping.processor.getSkippedSilentChunks(), skippedInTheLongSilence)
            << "no rest after the controls arrived";
    }

    // The first sound runs the chain again from rest; short silences in between never reach it.
    ASSERT_TRUE (chains.play (&demo, static_cast<int> (5.0 * rate), 0.3));
    ASSERT_TRUE (chains.play (nullptr, 0, 0.5));
    ASSERT_TRUE (chains.play (&demo, static_cast<int> (8.0 * rate), 0.1));
    ASSERT_TRUE (chains.play (nullptr, 0, 0.2));

    EXPECT_EQ (chains.skipping.processor.getLimiterGain(), chains.neverSkipping.processor.getLimiterGain());
    for (auto meter : { &TavoneBassAudioProcessor::getInputMeter, &TavoneBassAudioProcessor::getOutputMeter })
    {
        EXPECT_EQ ((chains.skipping.processor.*meter)().levelDb.load(), (chains.neverSkipping.processor.*meter)().levelDb.load());
        EXPECT_EQ ((chains.skipping.processor.*meter)().clipping.load(), (chains.neverSkipping.processor.*meter)().clipping.load());
    }
}

INSTANTIATE_TEST_SUITE_P (EverySetting, SilenceSkipping, ::testing::ValuesIn (settings()), nameOf);

TEST (SilenceSkipping, NeverSkipsSoundOrNegativeZeros)
{
    // -0 is no silence to skip: the chain must see it (it may leave as -0). A lone quiet sample after rest runs
    // the chain too.
    TwoChains chains (2);
    for (auto* chain : { &chains.skipping, &chains.neverSkipping })
        apply (*chain, tavone::presets::factoryPresets[0].values);
    ASSERT_TRUE (chains.play (nullptr, 0, 20.0));
    const auto skipped = chains.skipping.processor.getSkippedSilentChunks();
    ASSERT_GT (skipped, 0);

    juce::AudioBuffer<float> negativeZeros (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (negativeZeros.getWritePointer (c), -0.0f, 512);
    ASSERT_TRUE (chains.play (&negativeZeros, 0, 400 / rate));
    EXPECT_EQ (chains.skipping.processor.getSkippedSilentChunks(), skipped);

    juce::AudioBuffer<float> click (2, 512);
    click.clear();
    click.setSample (1, 300, 1.0e-20f);
    ASSERT_TRUE (chains.play (&click, 0, 400 / rate));
    ASSERT_TRUE (chains.play (nullptr, 0, 1.0));
}

// A host that hands over one sample at a time: while the tails decay the chain looks for rest only every so many
// samples, and it still comes to rest, with its own samples, and wakes on the first sound.
TEST (SilenceSkipping, InOneSampleBlocksTheChainStillComesToRest)
{
    TwoChains chains (2, { 1 });
    for (auto* chain : { &chains.skipping, &chains.neverSkipping })
        apply (*chain, tavone::presets::factoryPresets[0].values);
    const auto demo = synthesiseDemoBassLine (rate);
    ASSERT_TRUE (chains.play (&demo, static_cast<int> (1.0 * rate), 0.1));
    ASSERT_TRUE (chains.play (nullptr, 0, 20.0));
    const auto skipped = chains.skipping.processor.getSkippedSilentChunks();
    EXPECT_GT (skipped, 0) << "the chain never came to rest";
    ASSERT_TRUE (chains.play (&demo, static_cast<int> (2.0 * rate), 0.01));
    ASSERT_TRUE (chains.play (nullptr, 0, 0.01));
}

//==============================================================================================================
// Tails end after a few seconds of silence, however the host cuts its blocks, moving no sample by as much as the
// stated bound, during the silence or on the sound after it.
namespace
{
using testsupport::Channels;
using tavone::chain::Effect;

// The samples from `from` to `to` of every channel.
Channels part (const Channels& channels, size_t from, size_t to)
{
    Channels result;
    for (const auto& channel : channels)
        result.emplace_back (channel.begin() + static_cast<std::ptrdiff_t> (from), channel.begin() + static_cast<std::ptrdiff_t> (to));
    return result;
}

// `more` after what `whole` holds, channel by channel.
void append (Channels& whole, const Channels& more)
{
    whole.resize (more.size());
    for (size_t c = 0; c < more.size(); ++c)
        whole[c].insert (whole[c].end(), more[c].begin(), more[c].end());
}

class TailsEnd : public ::testing::TestWithParam<Setting>
{
};
} // namespace

TEST_P (TailsEnd, WithinTheirBoundAtTheSameSampleForAnyBlocks)
{
    const auto& setting = GetParam();
    const bool bypassed = setting.values[11] > 0.5f;
    const auto demo = synthesiseDemoBassLine (rate);
    const auto at = [] (double seconds) { return static_cast<size_t> (seconds * rate); };

    // A phrase, 5 s of silence, 3 s more of it, then the next phrase and a little silence.
    const size_t phraseEnd = at (1.0), restChecked = at (6.0), silenceEnd = at (9.0), length = at (10.0);
    Channels input (static_cast<size_t> (setting.numChannels), std::vector<float> (length, 0.0f));
    for (size_t c = 0; c < input.size(); ++c)
        for (size_t i = 0; i < length; ++i)
            if (i < phraseEnd || (i >= silenceEnd && i < silenceEnd + at (0.5)))
                input[c][i] = demo.getSample (0, static_cast<int> (at (1.0) + i + 40 * c)) * (c == 0 ? 1.0f : 0.7f);

    ChainHarness inAnyBlocks (rate, preparedBlock, setting.numChannels), ending (rate, preparedBlock, setting.numChannels),
        neverSkipping (rate, preparedBlock, setting.numChannels), neverEnding (rate, preparedBlock, setting.numChannels);
    for (auto* chain : { &inAnyBlocks, &ending, &neverSkipping, &neverEnding })
        apply (*chain, setting.values);
    neverSkipping.processor.setSkipsSilence (false);
    neverEnding.processor.setEndsTails (false);

    const std::vector<int> anyBlocks (std::begin (hostBlocks), std::end (hostBlocks));
    const std::vector<int> fullBlocks { preparedBlock };
    Channels outAnyBlocks, out, outNeverSkipping, outNeverEnding;
    long long skippedOnceRested = 0;
    for (auto [from, to] : { std::pair { size_t { 0 }, restChecked }, std::pair { restChecked, silenceEnd }, std::pair { silenceEnd, length } })
    {
        const auto piece = part (input, from, to);
        const auto skippedBefore = ending.processor.getSkippedSilentChunks();
        append (outAnyBlocks, inAnyBlocks.process (piece, anyBlocks));
        append (out, ending.process (piece, fullBlocks));
        append (outNeverSkipping, neverSkipping.process (piece, fullBlocks));
        append (outNeverEnding, neverEnding.process (piece, fullBlocks));
        if (from == restChecked)
            skippedOnceRested = ending.processor.getSkippedSilentChunks() - skippedBefore;
    }

    const size_t ruleCanAct = phraseEnd + at (Effect::tailsEndAfterSilentSeconds);
    for (size_t ch = 0; ch < input.size(); ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        ASSERT_EQ (std::memcmp (outAnyBlocks[ch].data(), out[ch].data(), length * sizeof (float)), 0)
            << "the tails end at another sample in other blocks";
        ASSERT_EQ (std::memcmp (outNeverSkipping[ch].data(), out[ch].data(), length * sizeof (float)), 0)
            << "the rest after the tails' end is not the chain's own";
        EXPECT_EQ (std::memcmp (out[ch].data(), outNeverEnding[ch].data(), ruleCanAct * sizeof (float)), 0)
            << "a sample moved before the silence was long enough";

        float largestChange = 0.0f;
        for (size_t i = 0; i < length; ++i)
            largestChange = std::max (largestChange, std::fabs (out[ch][i] - outNeverEnding[ch][i]));
        EXPECT_LT (largestChange, Effect::tailEndChangesOutputBelow);

        if (! bypassed)
        {
            EXPECT_TRUE (std::all_of (out[ch].begin() + static_cast<std::ptrdiff_t> (restChecked),
                                      out[ch].begin() + static_cast<std::ptrdiff_t> (silenceEnd), [] (float x) { return tavone::dsp::isPositiveZero (x); }))
                << "the rest after the tails is not +0";
        }
    }

    // After 5 s of silence every whole chunk passes without running the chain (a bypassed one never runs).
    const auto wholeChunks = static_cast<long long> ((silenceEnd - restChecked) / preparedBlock);
    if (bypassed)
        EXPECT_EQ (skippedOnceRested, 0);
    else
        EXPECT_GE (skippedOnceRested, wholeChunks);
}

INSTANTIATE_TEST_SUITE_P (EverySetting, TailsEnd, ::testing::ValuesIn (settings()), nameOf);
