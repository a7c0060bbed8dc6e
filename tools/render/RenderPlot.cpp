#include "RenderPlot.h"

#include "PlotStyle.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
using plot::drawPanelFrame;
using plot::drawTick;
using plot::Panel;

constexpr int width = 1400, height = 900;
constexpr int fftOrder = 13;
constexpr double lowestHz = 20.0, highestHz = 20000.0;
constexpr float floorDb = -120.0f, ceilingDb = 0.0f;

// The smallest and largest sample of all channels over each pixel column.
std::vector<juce::Range<float>> envelope (const juce::AudioBuffer<float>& samples, int columns)
{
    std::vector<juce::Range<float>> ranges (static_cast<size_t> (columns));
    const int length = samples.getNumSamples();

    for (int column = 0; column < columns; ++column)
    {
        const int from = static_cast<int> (static_cast<juce::int64> (length) * column / columns);
        const int to = std::max (from + 1, static_cast<int> (static_cast<juce::int64> (length) * (column + 1) / columns));
        float low = 0.0f, high = 0.0f;
        for (int c = 0; c < samples.getNumChannels(); ++c)
            for (int i = from; i < std::min (to, length); ++i)
            {
                low = std::min (low, samples.getSample (c, i));
                high = std::max (high, samples.getSample (c, i));
            }
        ranges[static_cast<size_t> (column)] = { low, high };
    }
    return ranges;
}

// Welch's average of Hann-windowed spectra, half-overlapping, all channels together, in dB where a
// full-scale sine reads 0 dB.
std::vector<float> averageSpectrumDb (const juce::AudioBuffer<float>& samples)
{
    constexpr int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * size);
    std::vector<double> power (size / 2 + 1, 0.0);
    int frames = 0;

    const float windowSum = size * 0.5f;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int start = 0; start + size <= std::max (size, samples.getNumSamples()); start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            const int available = std::min (size, samples.getNumSamples() - start);
            std::copy (samples.getReadPointer (c) + start, samples.getReadPointer (c) + start + available, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t bin = 0; bin < power.size(); ++bin)
            {
                const double amplitude = 2.0 * frame[bin] / windowSum;
                power[bin] += amplitude * amplitude;
            }
            ++frames;
        }

    std::vector<float> db (power.size());
    for (size_t bin = 0; bin < power.size(); ++bin)
        db[bin] = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (power[bin] / std::max (1, frames))), floorDb);
    return db;
}

void drawWaveforms (juce::Graphics& g, const Panel& panel, const AudioClip& input, const AudioClip& output)
{
    drawPanelFrame (g, panel);
    const auto& area = panel.area;
    const double seconds = input.samples.getNumSamples() / input.sampleRate;
    const auto yFor = [&area] (float value) { return juce::jmap (value, -1.0f, 1.0f, area.getBottom(), area.getY()); };

    for (float value : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        drawTick (g, panel, false, yFor (value), juce::String (value, 1));

    const double step = seconds > 40.0 ? 10.0 : seconds > 8.0 ? 1.0 : seconds > 2.0 ? 0.5 : 0.1;
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
        drawTick (g, panel, true, area.getX() + static_cast<float> (t / seconds) * area.getWidth(),
                  juce::String (t, step < 1.0 ? 1 : 0));

    const auto columns = static_cast<int> (area.getWidth()) - 2;
    for (auto [clip, colour] : { std::pair { &input, plot::inputColour.withAlpha (0.55f) }, std::pair { &output, plot::outputColour.withAlpha (0.6f) } })
    {
        const auto ranges = envelope (clip->samples, columns);
        g.setColour (colour);
        for (int column = 0; column < columns; ++column)
        {
            const auto& range = ranges[static_cast<size_t> (column)];
            const float top = yFor (juce::jlimit (-1.0f, 1.0f, range.getEnd()));
            const float bottom = yFor (juce::jlimit (-1.0f, 1.0f, range.getStart()));
            g.fillRect (area.getX() + 1.0f + static_cast<float> (column), top, 1.0f, std::max (1.0f, bottom - top));
        }
    }
}

void drawSpectra (juce::Graphics& g, const Panel& panel, const AudioClip& input, const AudioClip& output)
{
    drawPanelFrame (g, panel);
    const auto& area = panel.area;
    const auto yFor = [&area] (float db) { return juce::jmap (juce::jlimit (floorDb, ceilingDb, db), floorDb, ceilingDb, area.getBottom(), area.getY()); };

    for (float db = floorDb; db <= ceilingDb; db += 20.0f)
        drawTick (g, panel, false, yFor (db), juce::String (juce::roundToInt (db)));
    plot::drawFrequencyTicks (g, panel);

    for (auto [clip, colour] : { std::pair { &input, plot::inputColour }, std::pair { &output, plot::outputColour } })
    {
        const auto db = averageSpectrumDb (clip->samples);
        const double binHz = clip->sampleRate / (1 << fftOrder);
        juce::Path line;
        bool started = false;
        for (size_t bin = 1; bin < db.size(); ++bin)
        {
            const auto hz = static_cast<double> (bin) * binHz;
            if (hz < lowestHz || hz > std::min (highestHz, clip->sampleRate / 2.0))
                continue;
            const juce::Point<float> point { plot::frequencyX (panel, hz), yFor (db[bin]) };
            if (started)
                line.lineTo (point);
            else
                line.startNewSubPath (point);
            started = true;
        }
        g.setColour (colour);
        g.strokePath (line, juce::PathStrokeType (1.6f));
    }
}

} // namespace

void writeRenderPlot (const juce::File& file, const AudioClip& input, const AudioClip& output, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (plot::background);
        plot::drawTitle (g, title, { 90, 14, width - 400, 28 });
        plot::drawLegend (g, { static_cast<float> (width) - 260.0f, 16.0f, 200.0f, 24.0f },
                          { { "input", plot::inputColour }, { "output", plot::outputColour } });

        drawWaveforms (g, { { 100.0f, 90.0f, width - 140.0f, 300.0f }, "Waveform envelope", "time (s)", "amplitude" }, input, output);
        drawSpectra (g, { { 100.0f, 510.0f, width - 140.0f, 320.0f }, "Average spectrum", "frequency (Hz)", "level (dBFS)" }, input, output);
    }
    plot::writePng (file, image);
}
