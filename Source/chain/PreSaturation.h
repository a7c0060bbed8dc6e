/*
 * Distorts the main signal in place and then filters it, in two steps the chain calls in that
 * order: shape() for the oversampled curve, then the bells. The second step is either runBells()
 * or SignalChain's shared pass, which works on lowBell and upperBell directly. prepare() must come
 * first, because shape() and forEachState() dereference the oversampler it creates.
 */
#pragma once

#include "ChainKit.h"
#include "SaturationCurves.h"
#include "Tuning.h"

#include <memory>

namespace tavone::chain
{
// The pre-saturation, 4x oversampled, then the fixed voicing's two bells, on the main signal. The bells also run
// inside the chain's pass that overlaps them with the saturation path's filters.
struct PreSaturation
{
    std::unique_ptr<dsp::HalfBandOversampler> oversampler;
    std::array<dsp::SvfEqBand, 2> lowBell, upperBell;

    void prepare (const PrepareSpec& spec, size_t numChannels)
    {
        const auto sampleRate = static_cast<float> (spec.sampleRate);
        oversampler = std::make_unique<dsp::HalfBandOversampler> (numChannels, static_cast<size_t> (spec.maximumBlockSize));
        // Both channels' bells are designed whatever numChannels is, and only here: clear() zeroes
        // their state but leaves these designs standing.
        for (size_t c = 0; c < 2; ++c)
        {
            lowBell[c].prepare (sampleRate);
            upperBell[c].prepare (sampleRate);
            lowBell[c].setParameters (dsp::SvfEqBand::bell, tuning::fixedLowBellHz, tuning::fixedLowBellDb, tuning::fixedLowBellQ);
            upperBell[c].setParameters (dsp::SvfEqBand::bell, tuning::fixedUpperBellHz, tuning::fixedUpperBellDb, tuning::fixedUpperBellQ);
        }
    }

    void clear() noexcept
    {
        if (oversampler != nullptr)
            oversampler->reset();
        for (auto* band : { &lowBell[0], &lowBell[1], &upperBell[0], &upperBell[1] })
            band->s1 = band->s2 = 0.0f;
    }

    void shape (const dsp::ChannelSpan& buffer)
    {
        const auto block = oversamplerBlock (buffer, *oversampler);
        const auto oversampled = oversampler->processSamplesUp (block);

        // The count is the oversampled one: a block of 64 samples reaches the curve as 256 per
        // channel.
        oversampled.forEachChannel ([&] (float* samples) { applyPreSaturationCurve (samples, oversampled.numSamples); });

        oversampler->processSamplesDown (block);
    }

    // The bells alone, while the saturation path is idle.
    void runBells (const Chunk& chunk) noexcept
    {
        // The copies arrive in the order of the trailing arguments; both pairs share a type, so a
        // swap would still compile.
        onWorkingCopies (chunk.numSamples, [&] (auto& lowBells, auto& upperBells)
        {
            dsp::PairLanes<dsp::SvfEqBand> low (lowBells, chunk.numChannels()), upper (upperBells, chunk.numChannels());
            processChannelPair (chunk.main, chunk.numSamples, [&] (dsp::Lanes x) { return upper.process (low.process (x)); });
        }, lowBell, upperBell);
    }

    template <typename Visit>
    void forEachState (Visit&& visit) const
    {
        visitStatesOf (lowBell, visit);
        visitStatesOf (upperBell, visit);
        oversampler->forEachHistory (visit);
    }
};
} // namespace tavone::chain
