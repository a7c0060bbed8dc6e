/*
 * Shows a parameter as a ball on a track and turns clicks and drags into the values 0 and 1. The
 * mouse handlers never set position themselves: they write to the attachment, whose callback
 * stores the value and repaints, so the ball follows the parameter whoever changed it. mouseDown
 * opens the gesture that mouseUp closes. Hit testing, dragging and painting share one inner area,
 * the bounds less the margin on each side.
 */
#include "WyvSatTypeSwitch.h"

#include "WyvKnobLookAndFeel.h"

namespace
{
constexpr float ballToInnerHeight = 0.92f;
constexpr float trackToInnerWidth = 0.75f;
constexpr float trackToInnerHeight = 0.5f;

const juce::Colour trackColour { 0xff1c1c1e };
const juce::Colour trackOutline { 0x99000000 };
constexpr float trackOutlineThickness = 1.2f;
const juce::Colour ballLight { 0xffd8d8da };
const juce::Colour ballMid { 0xff9e9d9e };
const juce::Colour ballDark { 0xff58585a };
const juce::Colour ballHighlight { 0x8cffffff };
const juce::Colour ballRim { 0x73000000 };
constexpr float ballRimThickness = 1.2f;
} // namespace

// parameterID must name a parameter of the tree, as the result of getParameter is dereferenced at
// once. That parameter must outlive the switch.
WyvSatTypeSwitch::WyvSatTypeSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
    : attachment (*tree.getParameter (parameterID),
                  [this] (float value)
                  {
                      position = juce::jlimit (0.0f, 1.0f, value);
                      repaint();
                  })
{
    // Fetches the current value, without which the ball would sit at 0 until the first change. It
    // belongs in the body: position is declared after attachment, so its initialiser would
    // overwrite a value delivered earlier.
    attachment.sendInitialUpdate();
}

WyvSatTypeSwitch::~WyvSatTypeSwitch() = default;

float WyvSatTypeSwitch::innerWidth() const noexcept
{
    // Bounds under 16 pixels wide give 0 rather than a negative width.
    return std::max (static_cast<float> (getWidth()) - 2.0f * margin, 0.0f);
}

float WyvSatTypeSwitch::innerHeight() const noexcept
{
    return std::max (static_cast<float> (getHeight()) - 2.0f * margin, 0.0f);
}

bool WyvSatTypeSwitch::hitTest (int x, int y)
{
    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);
    return px >= margin && py >= margin && px < margin + innerWidth() && py < margin + innerHeight();
}

void WyvSatTypeSwitch::mouseDown (const juce::MouseEvent& event)
{
    attachment.beginGesture();
    dragStartX = event.position.x;
    dragged = false;
}

// The switch flips where the pointer crosses the middle of the inner area; the ball follows when the
// parameter's change comes back.
void WyvSatTypeSwitch::mouseDrag (const juce::MouseEvent& event)
{
    // Once past the threshold the press stays a drag, even if the pointer returns to its start, so
    // mouseUp will not toggle as well.
    if (std::abs (event.position.x - dragStartX) > dragThreshold)
        dragged = true;
    else if (! dragged)
        return;

    // For a width of 100 the inner width is 84 and the switch flips at x = 50. An empty inner area
    // gives 0 instead of a division by zero.
    const float across = innerWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (event.position.x - margin) / innerWidth()) : 0.0f;
    attachment.setValueAsPartOfGesture (across >= 0.5f ? 1.0f : 0.0f);
}

void WyvSatTypeSwitch::mouseUp (const juce::MouseEvent&)
{
    if (! dragged)
        attachment.setValueAsPartOfGesture (position < 0.5f ? 1.0f : 0.0f);
    attachment.endGesture();
}

void WyvSatTypeSwitch::paint (juce::Graphics& g)
{
    const float iw = innerWidth();
    const float ih = innerHeight();
    const float ballDiameter = ballToInnerHeight * ih;
    const float ballRadius = ballDiameter / 2.0f;
    // The ball's radius is 0.46 of the inner height, less than the track's 0.5, so it sets the
    // track height: 23 for an inner height of 50.
    const float trackHeight = std::min (trackToInnerHeight * ih, ballRadius);
    const juce::Point<float> trackCentre (margin + iw / 2.0f, margin + ih / 2.0f);

    const auto track = juce::Rectangle<float> (trackToInnerWidth * iw, trackHeight).withCentre (trackCentre);
    juce::Path trackPath;
    trackPath.addRoundedRectangle (track, trackHeight / 2.0f);
    g.setColour (trackColour);
    g.fillPath (trackPath);
    g.setColour (trackOutline);
    g.strokePath (trackPath, juce::PathStrokeType (trackOutlineThickness));

    // The ball's travel is the inner width less its diameter, so it touches the inner edges at
    // positions 0 and 1 without crossing them.
    const juce::Point<float> ball (margin + ballRadius + position * (iw - ballDiameter), margin + ih / 2.0f);
    const auto ballArea = juce::Rectangle<float> (ballDiameter, ballDiameter).withCentre (ball);
    juce::Path ballPath;
    ballPath.addEllipse (ballArea);
    juce::DropShadow (juce::Colour (0x80000000), 7, { 2, 3 }).drawForPath (g, ballPath);

    const auto lit = ball + WyvKnobLookAndFeel::lightDirection * ballRadius;
    juce::ColourGradient body (ballLight, lit, ballDark, ball + WyvKnobLookAndFeel::shadeDirection * ballRadius, true);
    body.addColour (0.5, ballMid);
    g.setGradientFill (body);
    g.fillEllipse (ballArea);

    g.setGradientFill (juce::ColourGradient (ballHighlight, lit, juce::Colour (0x00ffffff), ball, true));
    g.fillEllipse (ballArea);

    g.setColour (ballRim);
    g.drawEllipse (ballArea, ballRimThickness);
}
