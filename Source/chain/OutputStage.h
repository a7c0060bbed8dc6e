#pragma once

#include "ChainKit.h"
#include "Tuning.h"
#include "../dsp/LookaheadPeakLimiter.h"
#include "../dsp/RampedGain.h"

namespace tavone::chain
{
// The end of the chain: the look-ahead limiter (its look-ahead is most of the plug-in's latency), then the output
// gain.
struct OutputStage
{
    static float gainFor (float knob) noexcept { return dsp::decibelsToGain (tuning::outputDbPerUnit * knob + tuning::outputOffsetDb); }

    dsp::LookaheadPeakLimiter limiter;
    dsp::RampedGain gain;

    void prepare (const PrepareSpec& spec)
    {
        gain.prepare (spec.sampleRate, tuning::rampSeconds);
        limiter.prepare (spec.sampleRate);
    }

    // The output gain runs on every channel of `buffer`, the chunk's and any beyond them.
    void process (const dsp::ChannelSpan& buffer, const Chunk& chunk, float knob) noexcept
    {
        limiter.processSamples (chunk.main.left, chunk.main.right, chunk.numSamples);

        gain.setGainForKnob (knob, gainFor);
        gain.process (buffer);
    }
};
} // namespace tavone::chain
