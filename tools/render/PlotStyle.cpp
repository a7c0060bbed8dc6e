/*
 * Draws the parts that plots have in common and maps frequencies to x positions. Nothing is kept
 * between calls: the caller passes the graphics context and the panel each time. drawPanelFrame
 * fills the panel with white, so it has to come before the ticks and curves. Titles and labels lie
 * outside the panel's area, so the caller must leave margins around it.
 */
#include "PlotStyle.h"

#include <cmath>

namespace plot
{
namespace
{
constexpr double lowestHz = 20.0, highestHz = 20000.0;
} // namespace

juce::Colour curveColour (size_t index)
{
    static const juce::Colour palette[] { juce::Colour (0xff3b6ea5), juce::Colour (0xffd9622b), juce::Colour (0xff2e8b57),
                                          juce::Colour (0xffb03a8c), juce::Colour (0xffc9a227), juce::Colour (0xff4bb3c4),
                                          juce::Colour (0xff6b4c9a), juce::Colour (0xff222222) };
    // Indices past the eight colours start over: index 8 gets the colour of index 0.
    return palette[index % std::size (palette)];
}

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

    // Restores the context on return; without it the rotation below would turn whatever the caller
    // draws next.
    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = juce::Point<float> (panel.area.getX() - 62.0f, panel.area.getCentreY());
    // A quarter turn anticlockwise about the label's centre: the 240 by 20 rectangle becomes 20
    // wide and 240 high, and the text reads upwards.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (panel.yLabel, juce::Rectangle<float> (240.0f, 20.0f).withCentre (centre), juce::Justification::centred);
}

void drawTick (juce::Graphics& g, const Panel& panel, bool vertical, float position, const juce::String& label)
{
    g.setColour (gridColour);
    g.setFont (juce::FontOptions (12.0f));
    if (vertical)
    {
        // Stopping one pixel short at both ends keeps the grid line off the panel's frame.
        g.drawVerticalLine (juce::roundToInt (position), panel.area.getY() + 1.0f, panel.area.getBottom() - 1.0f);
        g.setColour (axisColour);
        g.drawText (label, juce::Rectangle<float> (60.0f, 18.0f).withCentre ({ position, panel.area.getBottom() + 11.0f }),
                    juce::Justification::centred);
    }
    else
    {
        g.drawHorizontalLine (juce::roundToInt (position), panel.area.getX() + 1.0f, panel.area.getRight() - 1.0f);
        g.setColour (axisColour);
        // The label's box ends 6 pixels left of the panel (-56 + 50) and is centred on the line.
        g.drawText (label, juce::Rectangle<float> (panel.area.getX() - 56.0f, position - 9.0f, 50.0f, 18.0f),
                    juce::Justification::centredRight);
    }
}

void drawLegend (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<LegendEntry>& entries)
{
    const juce::FontOptions font (14.0f);
    g.setFont (font);
    for (const auto& entry : entries)
    {
        g.setColour (entry.colour);
        // removeFromLeft shrinks the local copy of the area, so each entry starts where the one
        // before ended.
        g.fillRect (area.removeFromLeft (26.0f).withSizeKeepingCentre (22.0f, 6.0f));
        g.setColour (axisColour);
        const auto textWidth = juce::GlyphArrangement::getStringWidth (juce::Font (font), entry.name);
        // The 22 extra pixels are 6 between bar and text and 16 before the next entry; rounding
        // the width up leaves the text room.
        g.drawText (entry.name, area.removeFromLeft (std::ceil (textWidth) + 22.0f).withTrimmedLeft (6.0f),
                    juce::Justification::centredLeft);
    }
}

void drawTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area)
{
    g.setColour (axisColour);
    g.setFont (juce::FontOptions (20.0f, juce::Font::bold));
    g.drawText (title, area, juce::Justification::centredLeft);
}

float frequencyX (const Panel& panel, double hz)
{
    // Equal ratios take equal widths: 20 Hz lies on the left edge, 200 Hz a third of the way
    // across, 2000 Hz two thirds and 20 kHz on the right edge. Frequencies must be above zero, and
    // those outside the range are not clamped but land outside the panel.
    return panel.area.getX() + panel.area.getWidth() * static_cast<float> (std::log (hz / lowestHz) / std::log (highestHz / lowestHz));
}

void drawFrequencyTicks (juce::Graphics& g, const Panel& panel)
{
    // Steps of 1, 2 and 5 in each decade lie nearly evenly on a logarithmic axis. From 1000 Hz up
    // the label counts thousands, so 5000 reads 5k.
    for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        drawTick (g, panel, true, frequencyX (panel, hz), hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + "k" : juce::String (juce::roundToInt (hz)));
}
} // namespace plot
