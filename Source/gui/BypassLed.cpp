/*
 * Draws the lamp at the component's centre through LedMeter::drawLed; the colour shown follows
 * `brightness`, and paint() does not read `bypassed`.
 */
#include "BypassLed.h"

#include "LedMeter.h"
#include "PanelLayout.h"

namespace
{
const juce::Colour bypassedColour { 0xffce0a03 };
const juce::Colour activeColour { 0xff05c549 };
} // namespace

BypassLed::BypassLed() = default;
BypassLed::~BypassLed() = default;

void BypassLed::paint (juce::Graphics& g)
{
    LedMeter::drawLed (g, getLocalBounds().toFloat().getCentre(), tavone::gui::layout::bypassLedDiameter,
                       bypassedColour, activeColour, brightness);
}
