#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// The look every picture of the renderer shares: a light page, white panels with a dark frame, a bold title
// above each, labelled axes with a light grid, and a legend of coloured bars.
namespace plot
{
inline const juce::Colour background { 0xfffbfaf7 };
inline const juce::Colour gridColour { 0xffdcd8d0 };
inline const juce::Colour axisColour { 0xff4a4640 };
inline const juce::Colour inputColour { 0xff3b6ea5 };
inline const juce::Colour outputColour { 0xffd9622b };
inline const juce::Colour referenceColour { 0xff8f8a82 };

// Colours for several curves on one panel, far enough apart to tell apart in print and for most colour vision.
juce::Colour curveColour (size_t index);

struct Panel
{
    juce::Rectangle<float> area;
    juce::String title, xLabel, yLabel;
};

struct LegendEntry
{
    juce::String name;
    juce::Colour colour;
};

void drawPanelFrame (juce::Graphics& g, const Panel& panel);
// A grid line with its label: vertical at x = position, or horizontal at y = position.
void drawTick (juce::Graphics& g, const Panel& panel, bool vertical, float position, const juce::String& label);
// Entries left to right from the area's left edge.
void drawLegend (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<LegendEntry>& entries);
void drawTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area);

// The step between labelled times on an axis `seconds` long: the smallest of the usual steps that labels it at
// most twelve times, so that the labels never run into each other, from a second's fraction to hours.
inline double timeStep (double seconds)
{
    constexpr int mostLabels = 12;
    constexpr double steps[] { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0 };
    for (const double step : steps)
        if (seconds / step <= mostLabels)
            return step;
    return std::ceil (seconds / mostLabels / steps[std::size (steps) - 1]) * steps[std::size (steps) - 1];
}

// The x position of a frequency on a logarithmic axis from 20 Hz to 20 kHz across the panel, and its ticks.
float frequencyX (const Panel& panel, double hz);
void drawFrequencyTicks (juce::Graphics& g, const Panel& panel);
} // namespace plot
