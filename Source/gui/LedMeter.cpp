/*
 * Turns a level and a clip flag into six fading lamps. The owner writes levelDb and clipping, then
 * calls updateBrightness, which moves the stored brightnesses by an amount that depends on the
 * time since the last call. Painting reads those brightnesses and changes nothing, so a repaint at
 * any moment shows the state of the last update.
 */
#include "LedMeter.h"

#include "PanelLayout.h"

namespace
{
// On and off colours, left to right: four green, one yellow, the red clip LED.
constexpr std::pair<juce::uint32, juce::uint32> ledColours[] { { 0xff05c549, 0xff0e331b }, { 0xff05c549, 0xff0e331b },
                                                                { 0xff05c549, 0xff0e331b }, { 0xff05c549, 0xff0e331b },
                                                                { 0xffcbcb04, 0xff4d4d13 }, { 0xffce0a03, 0xff330b0a } };

constexpr float haloFromBrightness = 0.02f;
constexpr float haloDiameter = 2.3f;
constexpr float haloAlpha = 0.385f;
constexpr float lampBrighten = 0.6f;
constexpr float lampDarken = 0.35f;

// Lit now if the target is higher; otherwise falls by `step`, never below the target.
float approach (float brightness, float target, float step)
{
    if (target > brightness)
        return target;
    if (target < brightness)
        return std::max (brightness - step, target);
    return brightness;
}
} // namespace

LedMeter::LedMeter() = default;
LedMeter::~LedMeter() = default;

void LedMeter::updateBrightness()
{
    updateBrightnessAt (juce::Time::getMillisecondCounterHiRes());
}

void LedMeter::updateBrightnessAt (double nowMs)
{
    // Before the first update there is no earlier time to measure from, so an assumed 1/30 s is
    // used. A 33 ms gap gives a step of 0.033 / 0.09 = 0.37, which takes an unlit lamp from 1 to 0
    // in three updates.
    const float dt = hasLastUpdate ? static_cast<float> ((nowMs - lastUpdateMs) / 1000.0) : firstStepSeconds;
    float step = 0.0f;
    // A long pause is capped at 0.1 s, a step of 1.11 and so a complete fade. If the clock goes
    // backwards, step stays 0 and no lamp falls.
    if (dt > longestStepSeconds)
        step = longestStepSeconds / fadeSeconds;
    else if (dt >= 0.0f)
        step = dt / fadeSeconds;

    lastUpdateMs = nowMs;
    hasLastUpdate = true;

    // A level that is not a number compares false with every threshold, so it lights nothing.
    const float v = levelDb + levelOffsetDb;
    // With the 14 dB offset, a levelDb of -14 gives 0 and lights all five level LEDs; -34 gives
    // -20 and lights the first alone.
    for (size_t i = 0; i < ledBrightness.size(); ++i)
        ledBrightness[i] = approach (ledBrightness[i], v >= thresholds[i] ? 1.0f : 0.0f, step);
    clipBrightness = approach (clipBrightness, clipping ? 1.0f : 0.0f, step);
}

void LedMeter::paint (juce::Graphics& g)
{
    namespace layout = tavone::gui::layout;
    // There are six positions but five level brightnesses, so the last position takes
    // clipBrightness.
    for (size_t i = 0; i < layout::meterLedCentreX.size(); ++i)
        drawLed (g, { layout::meterLedCentreX[i], layout::meterLedCentreY }, layout::meterLedDiameter, juce::Colour (ledColours[i].first),
                 juce::Colour (ledColours[i].second), i < ledBrightness.size() ? ledBrightness[i] : clipBrightness);
}

void LedMeter::drawLed (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour onColour,
                        juce::Colour offColour, float brightness)
{
    const auto lamp = offColour.interpolatedWith (onColour, brightness);

    if (brightness > haloFromBrightness)
    {
        // The gradient is fully transparent at one diameter from the centre, inside the ellipse's
        // radius of 1.15 diameters, so the halo has no visible edge.
        g.setGradientFill (juce::ColourGradient (lamp.withAlpha (haloAlpha * brightness), centre,
                                                 lamp.withAlpha (0.0f), centre.translated (0.0f, -diameter), true));
        g.fillEllipse (juce::Rectangle<float> (haloDiameter * diameter, haloDiameter * diameter).withCentre (centre));
    }

    const auto body = juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (lamp.brighter (lampBrighten), centre.translated (-0.18f * diameter, -0.22f * diameter),
                                             lamp.darker (lampDarken), centre.translated (0.25f * diameter, 0.30f * diameter), true));
    g.fillEllipse (body);
    g.setColour (juce::Colours::black);
    g.drawEllipse (body, 1.0f);
}
