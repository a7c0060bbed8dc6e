#pragma once

#include "PluginProcessor.h"

#include <functional>

struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};

struct Levels
{
    float peakDb = -100.0f;
    float rmsDb = -100.0f;
};

// Reads a mono or stereo WAV, AIFF or FLAC file whole; every problem is a RenderError.
AudioClip readAudioFile (const juce::File& file);

// Writes a WAV file (24-bit integer or 32-bit float) through a temporary file.
void writeWavFile (const juce::File& file, const AudioClip& clip, bool floatSamples);

// Runs `input` through `processor` (already set up) in blocks of `blockSize`: the reported latency is trimmed
// from the start and the tail flushed with silence, so the result lines up with the input sample for sample.
// `progress` hears the fraction done after every block.
AudioClip renderThroughProcessor (TavoneBassAudioProcessor& processor, const AudioClip& input, int blockSize,
                                  const std::function<void (double)>& progress);

Levels measureLevels (const juce::AudioBuffer<float>& samples);

// How many samples lie beyond full scale, which an integer file cannot hold.
int countBeyondFullScale (const juce::AudioBuffer<float>& samples);
