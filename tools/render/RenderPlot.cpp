/*
 * Gathers what the plot needs from a signal while its blocks pass, then draws two such signals
 * into one image. PlotTrace::add() widens the envelope sample by sample and fills overlapping
 * frames; addFrame() adds the power of a full frame to a running sum, and finish() turns the sum
 * into spectrumDb. drawRenderPlot() reads the finished traces, so finish() must have run on both.
 */
#include "RenderPlot.h"

#include "PlotStyle.h"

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

// The waveform panel's pixel columns, one envelope range each.
constexpr float waveformLeft = 100.0f, waveformTop = 90.0f, waveformWidth = width - 140.0f, waveformHeight = 300.0f;
// 1400 - 140 = 1260 pixels, less one at either side: 1258 columns.
constexpr int envelopeColumns = static_cast<int> (waveformWidth) - 2;
constexpr int frameSize = 1 << fftOrder;
} // namespace

// A frame of 8192 samples gives 4097 bins, from 0 Hz to half the rate. The transform works in
// place and needs twice the frame's length in scratch. The window is not normalised, because
// addFrame() divides by its sum.
PlotTrace::PlotTrace (int numChannels, juce::int64 length, double rate)
    : sampleRate (rate), totalLength (length), envelope (static_cast<size_t> (envelopeColumns)),
      frames (static_cast<size_t> (numChannels), std::vector<float> (frameSize)), power (frameSize / 2 + 1, 0.0),
      fft (fftOrder), window (frameSize, juce::dsp::WindowingFunction<float>::hann, false), scratch (2 * frameSize)
{
}

// Column k covers the samples from length * k / columns up to length * (k + 1) / columns (at least one): the
// sample at `index` widens every column that covers it.
void PlotTrace::addToEnvelope (juce::int64 index, float low, float high)
{
    const auto columns = static_cast<juce::int64> (envelope.size());
    const auto from = [&] (juce::int64 column) { return totalLength * column / columns; };
    const auto to = [&] (juce::int64 column) { return std::max (from (column) + 1, totalLength * (column + 1) / columns); };

    // firstColumn only moves forward, so samples must arrive in rising order; in return the
    // columns already passed are not searched again.
    while (firstColumn < envelope.size() && to (static_cast<juce::int64> (firstColumn)) <= index)
        ++firstColumn;
    // With at least as many samples as columns this touches one column. A shorter signal fills
    // several: of 100 samples, the first covers columns 0 to 12.
    for (auto column = firstColumn; column < envelope.size() && from (static_cast<juce::int64> (column)) <= index; ++column)
    {
        auto& range = envelope[column];
        range = { std::min (range.getStart(), low), std::max (range.getEnd(), high) };
    }
}

void PlotTrace::add (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Starting from 0 makes the envelope reach the zero line: samples from 0.3 to 0.5 are
        // drawn from 0 to 0.5. The channels share one envelope.
        float low = 0.0f, high = 0.0f;
        for (size_t c = 0; c < frames.size(); ++c)
        {
            const float x = block.getSample (static_cast<int> (c), i);
            low = std::min (low, x);
            high = std::max (high, x);
            frames[c][static_cast<size_t> (filled)] = x;
        }
        addToEnvelope (done + i, low, high);

        // A full frame is analysed, then the next one starts half-way through it.
        if (++filled == frameSize)
        {
            // The second half moves to the front and filling goes on behind it, so frames end
            // after 8192, 12288, 16384 samples and so on.
            for (size_t c = 0; c < frames.size(); ++c)
            {
                addFrame (c, frameSize);
                std::copy (frames[c].begin() + frameSize / 2, frames[c].end(), frames[c].begin());
            }
            filled = frameSize / 2;
            anyFrame = true;
        }
    }
    done += numSamples;
}

void PlotTrace::addFrame (size_t channel, int available)
{
    // Clears what the last transform left and pads a short frame with silence.
    std::fill (scratch.begin(), scratch.end(), 0.0f);
    std::copy (frames[channel].begin(), frames[channel].begin() + available, scratch.begin());
    window.multiplyWithWindowingTable (scratch.data(), frameSize);
    fft.performFrequencyOnlyForwardTransform (scratch.data(), true);
    // A Hann window sums to about half its length, here 4096. A full-scale sine centred on a bin
    // reads 2048 there, and 2 * 2048 / 4096 = 1, which is 0 dB.
    const float windowSum = frameSize * 0.5f;
    for (size_t bin = 0; bin < power.size(); ++bin)
    {
        const double amplitude = 2.0 * scratch[bin] / windowSum;
        power[bin] += amplitude * amplitude;
    }
    // Counts once per channel, so the average is taken over channels as well as time.
    ++frameCount;
}

// A signal shorter than one frame is analysed once, padded with silence. In dB where a full-scale sine reads 0 dB.
void PlotTrace::finish()
{
    // Once a full frame exists, samples left in an unfilled frame stay out of the spectrum: of
    // 10000, the last 1808 show in the envelope only.
    if (! anyFrame)
        for (size_t c = 0; c < frames.size(); ++c)
            addFrame (c, filled);

    spectrumDb.resize (power.size());
    // The mean is taken of powers and the root after it. max() avoids a division by zero when no
    // frame was counted.
    for (size_t bin = 0; bin < power.size(); ++bin)
        spectrumDb[bin] = juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (power[bin] / std::max (1, frameCount))), floorDb);
}

namespace
{
void drawWaveforms (juce::Graphics& g, const Panel& panel, const PlotTrace& input, const PlotTrace& output)
{
    drawPanelFrame (g, panel);
    const auto& area = panel.area;
    const double seconds = static_cast<double> (input.totalLength) / input.sampleRate;
    const auto yFor = [&area] (float value) { return juce::jmap (value, -1.0f, 1.0f, area.getBottom(), area.getY()); };

    for (float value : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        drawTick (g, panel, false, yFor (value), juce::String (value, 1));

    const double step = plot::timeStep (seconds);
    // The small margin keeps the last tick when adding up the steps rounds slightly past the end.
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
        drawTick (g, panel, true, area.getX() + static_cast<float> (t / seconds) * area.getWidth(),
                  juce::String (t, step < 1.0 ? 1 : 0));

    // The output is drawn over the input, and both are translucent so that the input shows
    // through.
    for (auto [trace, colour] : { std::pair { &input, plot::inputColour.withAlpha (0.55f) }, std::pair { &output, plot::outputColour.withAlpha (0.6f) } })
    {
        g.setColour (colour);
        for (int column = 0; column < envelopeColumns; ++column)
        {
            const auto& range = trace->envelope[static_cast<size_t> (column)];
            const float top = yFor (juce::jlimit (-1.0f, 1.0f, range.getEnd()));
            const float bottom = yFor (juce::jlimit (-1.0f, 1.0f, range.getStart()));
            // At least one pixel high, so that silence still draws a line.
            g.fillRect (area.getX() + 1.0f + static_cast<float> (column), top, 1.0f, std::max (1.0f, bottom - top));
        }
    }
}

void drawSpectra (juce::Graphics& g, const Panel& panel, const PlotTrace& input, const PlotTrace& output)
{
    drawPanelFrame (g, panel);
    const auto& area = panel.area;
    const auto yFor = [&area] (float db) { return juce::jmap (juce::jlimit (floorDb, ceilingDb, db), floorDb, ceilingDb, area.getBottom(), area.getY()); };

    for (float db = floorDb; db <= ceilingDb; db += 20.0f)
        drawTick (g, panel, false, yFor (db), juce::String (juce::roundToInt (db)));
    plot::drawFrequencyTicks (g, panel);

    for (auto [trace, colour] : { std::pair { &input, plot::inputColour }, std::pair { &output, plot::outputColour } })
    {
        const auto& db = trace->spectrumDb;
        // Taken from the trace's own rate. At 48000 Hz a bin is about 5.86 Hz wide, so the line
        // runs from bin 4 (23.4 Hz) to bin 3413.
        const double binHz = trace->sampleRate / frameSize;
        juce::Path line;
        bool started = false;
        for (size_t bin = 1; bin < db.size(); ++bin)
        {
            const auto hz = static_cast<double> (bin) * binHz;
            if (hz < lowestHz || hz > std::min (highestHz, trace->sampleRate / 2.0))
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

juce::Image drawRenderPlot (const PlotTrace& input, const PlotTrace& output, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        // The inner scope ends the drawing context before the image is returned.
        juce::Graphics g (image);
        g.fillAll (plot::background);
        plot::drawTitle (g, title, { 90, 14, width - 400, 28 });
        plot::drawLegend (g, { static_cast<float> (width) - 260.0f, 16.0f, 200.0f, 24.0f },
                          { { "input", plot::inputColour }, { "output", plot::outputColour } });

        // Uses the constants that envelopeColumns comes from, so that one column stays one pixel
        // wide.
        drawWaveforms (g, { { waveformLeft, waveformTop, waveformWidth, waveformHeight }, "Waveform envelope", "time (s)", "amplitude" }, input, output);
        drawSpectra (g, { { 100.0f, 510.0f, width - 140.0f, 320.0f }, "Average spectrum", "frequency (Hz)", "level (dBFS)" }, input, output);
    }
    return image;
}
