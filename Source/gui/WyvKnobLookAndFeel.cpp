/*
 * Paints a rotary slider in layers from back to front: drop shadow, shaded disc, highlight, inner
 * shadow, rim and pointer. The look comes from the slider's fill colour and its property set, read
 * afresh on each paint, so no state is kept between calls. The slider's bounds only give the
 * centre; the radius is a layout constant or a property, and most offsets are fractions of it.
 */
#include "WyvKnobLookAndFeel.h"

#include "PanelLayout.h"

namespace
{
const juce::Colour dropShadowColour { 0x80000000 };
constexpr int dropShadowRadius = 11;
const juce::Point<int> dropShadowOffset { 3, 5 };
constexpr float bodyReach = 1.05f;
constexpr float shadeAmount = 0.55f;
constexpr float highlightOffset = 0.42f;
constexpr float highlightReach = 0.95f;
const juce::Colour innerShadowColour { 0x4c000000 };
constexpr float innerShadowOffset = 0.5f;
const juce::Colour rimColour { 0x66000000 };
constexpr float rimThickness = 1.4f;
constexpr float pointerWidth = 6.8f;
constexpr float pointerInner = 0.6f;
constexpr float pointerOuter = 1.06f;
constexpr float pointerCorner = 3.0f;
} // namespace

WyvKnobLookAndFeel::WyvKnobLookAndFeel() = default;
WyvKnobLookAndFeel::~WyvKnobLookAndFeel() = default;

void WyvKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    // juce::var converts to double but not to float, hence the two casts.
    const float r = properties.contains (knobRadiusOverride) ? static_cast<float> (static_cast<double> (properties[knobRadiusOverride]))
                                                             : tavone::gui::layout::knobRadius;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const bool flat = properties.getWithDefault (flatShading, false);
    const bool noBright = properties.getWithDefault (noBrightSide, false);
    const float spec = static_cast<float> (static_cast<double> (properties.getWithDefault (specAlpha, defaultSpecAlpha)));

    const juce::Point<float> c (static_cast<float> (x) + static_cast<float> (width) * 0.5f, static_cast<float> (y) + static_cast<float> (height) * 0.5f);
    const auto knob = juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    juce::Path disc;
    disc.addEllipse (knob);
    juce::DropShadow (dropShadowColour, dropShadowRadius, dropShadowOffset).drawForPath (g, disc);

    // The radial gradient starts just outside the lit edge and ends just outside the opposite one,
    // 2.1 r away, so the stop at 0.5 passes through the knob's centre. With flat set the far end
    // stays at the fill colour, but the lit end still brightens unless noBright is set too.
    juce::ColourGradient body (noBright ? fill : fill.brighter (shadeAmount), c + lightDirection * (bodyReach * r),
                               flat ? fill : fill.darker (shadeAmount), c + shadeDirection * (bodyReach * r), true);
    if (! flat)
        body.addColour (0.5, fill);
    g.setGradientFill (body);
    g.fillEllipse (knob);

    // The spot fades out 0.53 r from its centre (0.95 - 0.42). Beyond that the gradient stays
    // transparent, so filling the whole disc tints only the spot.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (spec), c + lightDirection * (highlightOffset * r),
                                             juce::Colour (0x00ffffff), c + lightDirection * (highlightReach * r), true));
    g.fillEllipse (knob);

    if (! flat)
    {
        g.setGradientFill (juce::ColourGradient (innerShadowColour, c + shadeDirection * (innerShadowOffset * r),
                                                 juce::Colour (0x00000000), c, true));
        g.fillEllipse (knob);
    }

    g.setColour (rimColour);
    g.drawEllipse (knob, rimThickness);

    // The colour is read as a signed int: 0xffcc2020 is held as -3399648, and the cast to uint32
    // gives the same bits back.
    const auto pointerColour = properties.contains (tickColourARGB)
                                   ? juce::Colour (static_cast<juce::uint32> (static_cast<int> (properties[tickColourARGB])))
                                   : juce::Colour (defaultPointerColour);
    juce::Path pointer;
    // Built around the origin and pointing up, so that it can be rotated before it is moved. For r
    // = 50 it runs from y = -53 to -30, standing 3 pixels out of the disc.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, -pointerOuter * r, pointerWidth, (pointerOuter - pointerInner) * r, pointerCorner);
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (pointerColour);
    // Rotation must come before translation, or the pointer would swing around the component's
    // corner instead of the knob's centre.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (c));
}
