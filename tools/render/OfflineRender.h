#pragma once

#include "InputAudio.h"
#include "PluginProcessor.h"

#include <functional>

struct Levels
{
    float peakDb = -100.0f;
    float rmsDb = -100.0f;
};

// Peak, RMS and the samples beyond full scale (which an integer file cannot hold) of a signal, gathered block
// by block.
struct SignalStats
{
    void add (const juce::AudioBuffer<float>& block, int numSamples);
    Levels levels() const;

    double sumOfSquares = 0.0;
    float peak = 0.0f;
    juce::int64 count = 0;
    juce::int64 beyondFullScale = 0;
};

// Where the first of the input's non-finite samples lay, and how many there were: they are rendered as silence.
struct NonFiniteInput
{
    juce::int64 count = 0;
    juce::int64 firstSample = -1;
    int firstChannel = 0;
};

// Receives `numSamples` samples of a block of the rendered signal as it passes.
using BlockSink = std::function<void (const juce::AudioBuffer<float>& block, int numSamples)>;

// Runs `input` through `processor` (already set up) in blocks of `blockSize`, the input's blocks going to
// `inputSink` and the output's to `outputSink` as they pass: the reported latency is trimmed from the start and
// the tail flushed with silence, so the output lines up with the input sample for sample and has its length.
// Memory does not grow with the input's length. `progress` hears the fraction done after every block.
NonFiniteInput renderThroughProcessor (TavoneBassAudioProcessor& processor, InputAudio& input, int blockSize,
                                       const BlockSink& inputSink, const BlockSink& outputSink,
                                       const std::function<void (double)>& progress);
