#pragma once

#include "ChainKit.h"
#include "Tuning.h"
#include "../dsp/LookaheadPeakLimiter.h"

namespace tavone::chain
{
// The end of the chain: the look-ahead limiter (its look-ahead is most of the plug-in's latency), then the output
// gain.
struct OutputStage
{
    static float gainFor (float knob) noexcept { return dsp::decibelsToGain (tuning::outputDbPerUnit * knob + tuning::outputOffsetDb); }

    dsp::LookaheadPeakLimiter limiter;
    juce::dsp::Gain<float> gain;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        gain.prepare (spec);
        gain.setRampDurationSeconds (tuning::rampSeconds);
        limiter.prepare (spec.sampleRate);
    }

    void process (juce::AudioBuffer<float>& buffer, const Chunk& chunk, float knob) noexcept
    {
        limiter.processSamples (chunk.main.left, chunk.main.right, chunk.numSamples);

        juce::dsp::AudioBlock<float> block (buffer);
        gain.setGainLinear (gainFor (knob));
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};
} // namespace tavone::chain
