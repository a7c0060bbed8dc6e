/*
 * Paints a round switch in layers from back to front: housing, cap shadow, cap, highlight and rim.
 * The pressed state enters as a factor of 0 or 1 that scales the cap and its lighting, and the
 * hover flag is ignored.
 */
#include "FootswitchButton.h"

FootswitchButton::FootswitchButton (const juce::String& name) : juce::Button (name) {}

FootswitchButton::~FootswitchButton() = default;

// A pressed cap sinks into the housing: smaller, with a tighter shadow and a dimmer highlight.
void FootswitchButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);
    const float halfWidth = w / 2.0f;
    const float pressed = shouldDrawButtonAsDown ? 1.0f : 0.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd6d6d9), centre.x - 0.4f * halfWidth, centre.y - 0.5f * halfWidth,
                                             juce::Colour (0xff3c3c3f), centre.x + 0.5f * halfWidth, centre.y + 0.6f * halfWidth, true));
    g.fillEllipse (0.0f, 0.0f, w, h);
    g.setColour (juce::Colour (0x8c000000));
    // Insetting by half the 1.5 stroke keeps the outline inside the bounds; the clamp stops a tiny
    // component from giving a negative size.
    g.drawEllipse (0.75f, 0.75f, std::max (0.0f, w - 1.5f), std::max (0.0f, h - 1.5f), 1.5f);

    // At a width of 100 the cap's radius is 40 when up and 37 when pressed.
    const float capRadius = halfWidth * (0.8f - 0.06f * pressed);
    const auto cap = juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (centre);
    juce::Path capPath;
    capPath.addEllipse (cap);
    // Pressing takes the shadow's radius from 9 to 4 and its offset from 3 to 1.
    juce::DropShadow (juce::Colour (0x80000000), static_cast<int> (9.0f - 5.0f * pressed),
                      { 0, static_cast<int> (3.0f - 2.0f * pressed) }).drawForPath (g, capPath);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffececee), centre.x, centre.y - capRadius,
                                             juce::Colour (0xff8d8d91), centre.x, centre.y + capRadius, false));
    g.fillEllipse (cap);

    // The highlight's opacity falls from 0.6 to 0.2 when pressed.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.6f - 0.4f * pressed),
                                             centre.x - 0.3f * capRadius, centre.y - 0.4f * capRadius,
                                             juce::Colours::white.withAlpha (0.0f), centre.x, centre.y, true));
    g.fillEllipse (cap);

    g.setColour (juce::Colour (0x66000000));
    g.drawEllipse (cap, 1.2f);
}
