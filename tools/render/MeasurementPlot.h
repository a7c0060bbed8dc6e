#pragma once

#include "Measurements.h"

#include <juce_graphics/juce_graphics.h>

// Pictures and text of the measurements: several settings as curves of distinct colours with a legend.
struct MeasuredCurve
{
    juce::String name;
    std::vector<measure::Point> points;
    std::vector<float> period;   // transfer plots only: one period of the output at the waveform's level
};

// Magnitude responses on a logarithmic frequency axis, with the defaults' response as a thin grey reference.
juce::Image drawResponsePlot (const std::vector<MeasuredCurve>& curves, const MeasuredCurve& reference, const juce::String& title,
                              double sampleRate);

// Output level against input level with the unity line, and beside it one period of each curve's waveform.
juce::Image drawTransferPlot (const std::vector<MeasuredCurve>& curves, const juce::String& title, double sampleRate);

// The curves as comma-separated text: a header, then one row per point. The header names the x column, then
// for each curve its y column and, with `peaksName`, its peak column, each followed by the curve's name when there
// are several curves.
juce::String curvesCsv (const std::vector<MeasuredCurve>& curves, const juce::String& xName, const juce::String& yName,
                        const juce::String& peaksName = {});
