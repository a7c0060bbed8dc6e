#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the render plot draws of one signal, gathered block by block as the signal passes, in memory that does not
// grow with its length: the smallest and largest sample over each pixel column of the waveform panel, and Welch's
// average of Hann-windowed, half-overlapping spectra.
class PlotTrace
{
public:
    PlotTrace (int numChannels, juce::int64 totalLength, double sampleRate);

    void add (const juce::AudioBuffer<float>& block, int numSamples);
    // Averages what the last frames hold: call once, after the last block.
    void finish();

    const double sampleRate;
    const juce::int64 totalLength;
    std::vector<juce::Range<float>> envelope;
    std::vector<float> spectrumDb;

private:
    void addToEnvelope (juce::int64 index, float low, float high);
    void addFrame (size_t channel, int available);

    juce::int64 done = 0;
    size_t firstColumn = 0;
    std::vector<std::vector<float>> frames;   // per channel: the samples of the frame being filled
    int filled = 0;
    bool anyFrame = false;
    std::vector<double> power;
    int frameCount = 0;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
    std::vector<float> scratch;
};

// Draws input and output: waveform envelopes over time above, average spectra below, both with labelled axes.
juce::Image drawRenderPlot (const PlotTrace& input, const PlotTrace& output, const juce::String& title);
