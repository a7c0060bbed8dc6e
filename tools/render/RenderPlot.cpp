#include "RenderPlot.h"

#include "ProcessorSettings.h"
#include "RenderOptions.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
constexpr int width = 1400, height = 900;
constexpr int fftOrder = 13;
constexpr float lowestHz = 20.0f, highestHz = 20000.0f;
constexpr float floorDb = -120.0f, ceilingDb = 0.0f;

const juce::Colour background { 0xfffbfaf7 };
const juce::Colour gridColour { 0xffdcd8d0 };
const juce::Colour axisColour { 0xff4a4640 };
const juce::Colour inputColour { 0xff3b6ea5 };
const juce::Colour outputColour { 0xffd9622b };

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

struct Panel
{
    juce::Rectangle<float> area;
    juce::String title, xLabel, yLabel;
};

void drawPanelFrame (juce::Graphics& g, const Panel& panel)
{
    g.setColour (juce::Colours::white);
    g.fillRect (panel.area);
    g.setColour (axisColour);
    g.drawRect (panel.area, 1.0f);

    g.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    g.drawText (panel.title, panel.area.withY (panel.area.getY() - 30.0f).withHeight (24.0f), juce::Justification::centredLeft);

    g.setFont (juce::FontOptions (14.0f));
    g.drawText (panel.xLabel, panel.area.withY (panel.area.getBottom() + 24.0f).withHeight (20.0f), juce::Justification::centred);

    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = juce::Point<float> (panel.area.getX() - 62.0f, panel.area.getCentreY());
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (panel.yLabel, juce::Rectangle<float> (240.0f, 20.0f).withCentre (centre), juce::Justification::centred);
}

void drawTick (juce::Graphics& g, const Panel& panel, bool vertical, float position, const juce::String& label)
{
    g.setColour (gridColour);
    g.setFont (juce::FontOptions (12.0f));
    if (vertical)
    {
        g.drawVerticalLine (juce::roundToInt (position), panel.area.getY() + 1.0f, panel.area.getBottom() - 1.0f);
        g.setColour (axisColour);
        g.drawText (label, juce::Rectangle<float> (60.0f, 18.0f).withCentre ({ position, panel.area.getBottom() + 11.0f }),
                    juce::Justification::centred);
    }
    else
    {
        g.drawHorizontalLine (juce::roundToInt (position), panel.area.getX() + 1.0f, panel.area.getRight() - 1.0f);
        g.setColour (axisColour);
        g.drawText (label, juce::Rectangle<float> (panel.area.getX() - 56.0f, position - 9.0f, 50.0f, 18.0f),
                    juce::Justification::centredRight);
    }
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
    for (auto [clip, colour] : { std::pair { &input, inputColour.withAlpha (0.55f) }, std::pair { &output, outputColour.withAlpha (0.6f) } })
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
    const auto xFor = [&area] (float hz)
    {
        return area.getX() + area.getWidth() * std::log (hz / lowestHz) / std::log (highestHz / lowestHz);
    };
    const auto yFor = [&area] (float db) { return juce::jmap (juce::jlimit (floorDb, ceilingDb, db), floorDb, ceilingDb, area.getBottom(), area.getY()); };

    for (float db = floorDb; db <= ceilingDb; db += 20.0f)
        drawTick (g, panel, false, yFor (db), juce::String (juce::roundToInt (db)));
    for (float hz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        drawTick (g, panel, true, xFor (hz), hz >= 1000.0f ? juce::String (hz / 1000.0f, 0) + "k" : juce::String (juce::roundToInt (hz)));

    for (auto [clip, colour] : { std::pair { &input, inputColour }, std::pair { &output, outputColour } })
    {
        const auto db = averageSpectrumDb (clip->samples);
        const double binHz = clip->sampleRate / (1 << fftOrder);
        juce::Path line;
        bool started = false;
        for (size_t bin = 1; bin < db.size(); ++bin)
        {
            const auto hz = static_cast<float> (bin * binHz);
            if (hz < lowestHz || hz > std::min (highestHz, static_cast<float> (clip->sampleRate / 2.0)))
                continue;
            const juce::Point<float> point { xFor (hz), yFor (db[bin]) };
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

void drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setFont (juce::FontOptions (14.0f));
    for (auto [name, colour] : { std::pair { "input", inputColour }, std::pair { "output", outputColour } })
    {
        g.setColour (colour);
        g.fillRect (area.removeFromLeft (26.0f).withSizeKeepingCentre (22.0f, 6.0f));
        g.setColour (axisColour);
        g.drawText (name, area.removeFromLeft (70.0f).withTrimmedLeft (6.0f), juce::Justification::centredLeft);
    }
}
} // namespace

void writeRenderPlot (const juce::File& file, const AudioClip& input, const AudioClip& output, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.setColour (axisColour);
        g.setFont (juce::FontOptions (20.0f, juce::Font::bold));
        g.drawText (title, 90, 14, width - 400, 28, juce::Justification::centredLeft);
        drawLegend (g, { static_cast<float> (width) - 260.0f, 16.0f, 200.0f, 24.0f });

        drawWaveforms (g, { { 100.0f, 90.0f, width - 140.0f, 300.0f }, "Waveform envelope", "time (s)", "amplitude" }, input, output);
        drawSpectra (g, { { 100.0f, 510.0f, width - 140.0f, 320.0f }, "Average spectrum", "frequency (Hz)", "level (dBFS)" }, input, output);
    }

    juce::PNGImageFormat png;
    writeFileAtomically (file, [&png, &image] (juce::OutputStream& out) { return png.writeImageToStream (image, out); });
}
