/*
 * Turns measured curves into PNG-ready images and CSV text. The two drawing functions share one
 * course: a blank page, title and legend, then a dB axis fitted to the curves, the panel frame
 * with its ticks, and last the curves, clipped to the panel. A curve's position in the vector
 * picks its colour in the legend and in the plot alike, so both must walk the same vector in the
 * same order. The CSV function uses none of the drawing helpers and writes the points as they were
 * measured, one row per x value.
 */
#include "MeasurementPlot.h"

#include "PlotStyle.h"
#include "ProcessorSettings.h"

#include <cmath>

namespace
{
using plot::Panel;

constexpr int width = 1400;
constexpr int responseHeight = 820, transferHeight = 760;
constexpr float curveThickness = 2.2f, referenceThickness = 1.2f;
// The grid step is both the unit the axis ends are rounded to and the spacing of the ticks, so
// changing it moves the two together.
constexpr double gridStepDb = 6.0, smallestSpanDb = 24.0, marginDb = 2.0;
constexpr double amplitudeStep = 0.5;

// A dB axis that holds every point with a little room, on whole grid steps.
juce::Range<double> dbAxis (const std::vector<const MeasuredCurve*>& curves)
{
    // Starting both ends at 0 keeps 0 dB on the axis whatever the curves hold, and gives an empty
    // list a valid range.
    double low = 0.0, high = 0.0;
    for (const auto* curve : curves)
        for (const auto& point : curve->points)
        {
            low = std::min (low, point.db);
            high = std::max (high, point.db);
        }
    // Points from -10 to +3 dB become -12 and +5 with the margin, then -12 and +6 on whole steps.
    low = std::floor ((low - marginDb) / gridStepDb) * gridStepDb;
    high = std::ceil ((high + marginDb) / gridStepDb) * gridStepDb;
    // Widens a short axis by turns, top first, so that a nearly flat curve isn't blown up to fill
    // the panel. From -12 to +6 (18 dB) one step on top is enough: -12 to +12.
    while (high - low < smallestSpanDb)
    {
        high += gridStepDb;
        if (high - low < smallestSpanDb)
            low -= gridStepDb;
    }
    return { low, high };
}

// Maps the axis start to the panel's bottom, as y grows downwards in the image. Values outside the
// axis are held at its ends. The waveform panel uses it too, with plain amplitudes in place of dB.
float yFor (const Panel& panel, juce::Range<double> axis, double db)
{
    return juce::jmap (static_cast<float> (juce::jlimit (axis.getStart(), axis.getEnd(), db)), static_cast<float> (axis.getStart()),
                       static_cast<float> (axis.getEnd()), panel.area.getBottom(), panel.area.getY());
}

void drawDbTicks (juce::Graphics& g, const Panel& panel, juce::Range<double> axis)
{
    // An axis longer than 72 dB gets a tick at every second grid step, 12 dB apart, to keep the
    // labels from crowding.
    const double step = axis.getLength() > 72.0 ? 2.0 * gridStepDb : gridStepDb;
    for (double db = axis.getStart(); db <= axis.getEnd() + 1.0e-9; db += step)
        plot::drawTick (g, panel, false, yFor (panel, axis, db), (db > 0.0 ? "+" : "") + juce::String (juce::roundToInt (db)));
}

void strokeCurve (juce::Graphics& g, const std::vector<juce::Point<float>>& points, juce::Colour colour, float thickness)
{
    juce::Path line;
    // The first point opens the path and the others extend it; with no points the path stays empty
    // and nothing is drawn.
    for (size_t i = 0; i < points.size(); ++i)
        i == 0 ? line.startNewSubPath (points[i]) : line.lineTo (points[i]);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::vector<plot::LegendEntry> legendOf (const std::vector<MeasuredCurve>& curves)
{
    std::vector<plot::LegendEntry> entries;
    for (size_t i = 0; i < curves.size(); ++i)
        entries.push_back ({ curves[i].name, plot::curveColour (i) });
    return entries;
}

juce::String kilohertz (double sampleRate)
{
    // 48000 reads "48 kHz", while 44100 keeps one decimal: "44.1 kHz".
    const bool wholeKilohertz = juce::roundToInt (sampleRate) % 1000 == 0;
    return juce::String (sampleRate / 1000.0, wholeKilohertz ? 0 : 1) + " kHz";
}

juce::Image page (int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (plot::background);
    return image;
}
} // namespace

juce::Image drawResponsePlot (const std::vector<MeasuredCurve>& curves, const MeasuredCurve& reference, const juce::String& title,
                              double sampleRate)
{
    auto image = page (responseHeight);
    {
        juce::Graphics g (image);
        plot::drawTitle (g, title, { 90, 14, width - 120, 28 });
        auto legend = legendOf (curves);
        legend.push_back ({ reference.name, plot::referenceColour });
        plot::drawLegend (g, { 100.0f, 48.0f, width - 140.0f, 24.0f }, legend);

        // At a width of 1400 the panel runs from x = 100 to 1360; the 80 pixels left below it hold
        // the tick labels and the axis name.
        const Panel panel { { 100.0f, 130.0f, width - 140.0f, responseHeight - 210.0f },
                            "Magnitude response: a sine at " + juce::String (juce::roundToInt (measure::responseLevelDb)) + " dBFS, "
                                + kilohertz (sampleRate) + ", fundamental only",
                            "frequency (Hz)", "gain (dB)" };
        // The reference counts towards the axis too, so its curve fits even where it lies outside
        // the others.
        std::vector<const MeasuredCurve*> all { &reference };
        for (const auto& curve : curves)
            all.push_back (&curve);
        const auto axis = dbAxis (all);

        plot::drawPanelFrame (g, panel);
        drawDbTicks (g, panel, axis);
        plot::drawFrequencyTicks (g, panel);

        const auto pointsOf = [&] (const MeasuredCurve& curve)
        {
            std::vector<juce::Point<float>> points;
            for (const auto& p : curve.points)
                points.push_back ({ plot::frequencyX (panel, p.x), yFor (panel, axis, p.db) });
            return points;
        };
        g.saveState();
        g.reduceClipRegion (panel.area.toNearestInt());
        // Drawn first, so that the measured curves lie over it.
        strokeCurve (g, pointsOf (reference), plot::referenceColour, referenceThickness);
        for (size_t i = 0; i < curves.size(); ++i)
            strokeCurve (g, pointsOf (curves[i]), plot::curveColour (i), curveThickness);
        g.restoreState();
    }
    return image;
}

juce::Image drawTransferPlot (const std::vector<MeasuredCurve>& curves, const juce::String& title, double sampleRate)
{
    auto image = page (transferHeight);
    {
        juce::Graphics g (image);
        plot::drawTitle (g, title, { 90, 14, width - 120, 28 });
        plot::drawLegend (g, { 100.0f, 48.0f, width - 140.0f, 24.0f }, legendOf (curves));

        const float top = 130.0f, panelHeight = transferHeight - 210.0f;
        const Panel levels { { 100.0f, top, 660.0f, panelHeight },
                             "Output against input: " + juce::String (juce::roundToInt (measure::transferHz)) + " Hz, " + kilohertz (sampleRate)
                                 + ", RMS (a full-scale sine reads 0 dBFS)",
                             "input level (dBFS)", "output level (dBFS)" };
        const Panel shape { { 880.0f, top, width - 920.0f, panelHeight },
                            "One period at " + juce::String (juce::roundToInt (measure::waveformLevelDb)) + " dBFS",
                            "time (ms)", "amplitude" };

        // Input axis as measured; the output axis spans the same range and more where the curves need it.
        std::vector<const MeasuredCurve*> all;
        for (const auto& curve : curves)
            all.push_back (&curve);
        // The union keeps the whole input range on the output axis, so both ends of the unity line
        // below can be placed without being clamped, which would bend it off output = input.
        auto axis = dbAxis (all).getUnionWith ({ measure::transferLowestDb, measure::transferHighestDb });
        const juce::Range<double> inputAxis { measure::transferLowestDb, measure::transferHighestDb };
        const auto xFor = [&] (double db)
        { return juce::jmap (static_cast<float> (db), static_cast<float> (inputAxis.getStart()), static_cast<float> (inputAxis.getEnd()),
                             levels.area.getX(), levels.area.getRight()); };

        plot::drawPanelFrame (g, levels);
        drawDbTicks (g, levels, axis);
        for (double db = inputAxis.getStart(); db <= inputAxis.getEnd() + 1.0e-9; db += gridStepDb)
            plot::drawTick (g, levels, true, xFor (db), (db > 0.0 ? "+" : "") + juce::String (juce::roundToInt (db)));

        g.saveState();
        g.reduceClipRegion (levels.area.toNearestInt());
        juce::Path unityLine, unity;
        unityLine.startNewSubPath (xFor (inputAxis.getStart()), yFor (levels, axis, inputAxis.getStart()));
        unityLine.lineTo (xFor (inputAxis.getEnd()), yFor (levels, axis, inputAxis.getEnd()));
        const float dashes[] { 6.0f, 5.0f };
        // Dashes of 6 with gaps of 5. The dashed stroke comes back as an outline, which is why it
        // is filled rather than stroked.
        juce::PathStrokeType (1.2f).createDashedStroke (unity, unityLine, dashes, 2);
        g.setColour (plot::referenceColour);
        g.fillPath (unity);
        for (size_t i = 0; i < curves.size(); ++i)
        {
            std::vector<juce::Point<float>> points;
            for (const auto& p : curves[i].points)
                points.push_back ({ xFor (p.x), yFor (levels, axis, p.db) });
            strokeCurve (g, points, plot::curveColour (i), curveThickness);
        }
        g.restoreState();

        plot::drawPanelFrame (g, shape);
        // Full scale, or more where the output knob takes the wave past it.
        double largest = 1.0;
        for (const auto& curve : curves)
            for (float v : curve.period)
                largest = std::max (largest, static_cast<double> (std::abs (v)));
        // Rounds up to a whole step: a peak of 1.2 gives 1.5, and exactly 1.0 stays 1.0. The tiny
        // subtraction keeps rounding error from adding a step.
        const double highest = std::ceil (largest / amplitudeStep - 1.0e-9) * amplitudeStep;
        const juce::Range<double> amplitudeAxis { -highest, highest };
        for (double a = -highest; a <= highest + 1.0e-9; a += amplitudeStep)
            plot::drawTick (g, shape, false, yFor (shape, amplitudeAxis, a), juce::String (a, 1));
        const double periodMs = 1000.0 / measure::transferHz;
        for (double ms = 0.0; ms <= periodMs + 1.0e-9; ms += 2.0)
            plot::drawTick (g, shape, true, shape.area.getX() + shape.area.getWidth() * static_cast<float> (ms / periodMs),
                            juce::String (juce::roundToInt (ms)));

        g.saveState();
        g.reduceClipRegion (shape.area.toNearestInt());
        for (size_t i = 0; i < curves.size(); ++i)
        {
            const auto& period = curves[i].period;
            std::vector<juce::Point<float>> points;
            // Dividing by the size, not by the size less one, leaves the last sample one step
            // short of the right edge, where the next period would begin: four samples fall at 0,
            // 1/4, 1/2 and 3/4 of the width. An empty period draws nothing.
            for (size_t n = 0; n < period.size(); ++n)
                points.push_back ({ shape.area.getX() + shape.area.getWidth() * static_cast<float> (n) / static_cast<float> (period.size()),
                                    yFor (shape, amplitudeAxis, period[n]) });
            strokeCurve (g, points, plot::curveColour (i), curveThickness);
        }
        g.restoreState();
    }
    return image;
}

// The x column comes from the first curve alone, and rows are matched by index. Each curve must
// therefore be measured at the same x values and hold at least as many points as the first.
juce::String curvesCsv (const std::vector<MeasuredCurve>& curves, const juce::String& xName, const juce::String& yName,
                        const juce::String& peaksName)
{
    juce::String text = xName;
    for (const auto& curve : curves)
    {
        // A single curve needs no name in its column heading. With several, commas in a name
        // become spaces, since a comma would split the heading into two columns.
        const auto suffix = curves.size() == 1 ? juce::String() : " " + curve.name.replaceCharacter (',', ' ');
        text << "," << yName << suffix;
        if (peaksName.isNotEmpty())
            text << "," << peaksName << suffix;
    }
    text << "\n";
    // With no curves there is no front element to ask for its size, so the text ends after the
    // heading line.
    for (size_t row = 0; row < (curves.empty() ? 0 : curves.front().points.size()); ++row)
    {
        text << juce::String (curves.front().points[row].x, 3);
        for (const auto& curve : curves)
        {
            text << "," << juce::String (curve.points[row].db, 4);
            if (peaksName.isNotEmpty())
                text << "," << juce::String (curve.points[row].peakDb, 4);
        }
        text << "\n";
    }
    return text;
}
