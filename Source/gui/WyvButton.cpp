/*
 * Draws a labelled button whose face is lit by its toggle state or by alwaysLit. faceArea insets
 * the face from the component's bounds, and both painting and hit testing use it, so the clickable
 * area matches the drawn one. The label's font is built when the typeface is set and reused in
 * each paint.
 */
#include "WyvButton.h"

namespace
{
constexpr float faceMargin = 6.0f;
constexpr float cornerSize = 8.0f;
constexpr juce::uint8 glowAlpha = 0xd9;
constexpr int glowRadius = 10;
constexpr float litBrighten = 0.5f;
const juce::Colour unlitColour { 0xff5d6e69 };
constexpr float unlitBrighten = 0.08f;
constexpr float faceDarken = 0.35f;
const juce::Colour outlineColour { 0x99000000 };
constexpr float outlineThickness = 1.6f;

juce::Font labelFont (const juce::Typeface::Ptr& typeface)
{
    // The constructor passes a null typeface, so a label can be drawn before setTypeface is called
    // or after it is given null.
    if (typeface == nullptr)
        return juce::Font (juce::FontOptions (WyvButton::labelHeight, juce::Font::bold));
    return juce::Font (juce::FontOptions (typeface).withHeight (WyvButton::labelHeight));
}
} // namespace

WyvButton::WyvButton (const juce::String& name)
    : juce::Button (name), label (name), font (labelFont (nullptr))
{
}

WyvButton::~WyvButton() = default;

void WyvButton::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    font = labelFont (typeface);
}

juce::Rectangle<float> WyvButton::faceArea() const
{
    // The size is held at zero or above, so a button smaller than its two margins gets an empty
    // face, which hitTest can never match.
    return { faceMargin, faceMargin, std::max (0.0f, static_cast<float> (getWidth()) - 2.0f * faceMargin),
             std::max (0.0f, static_cast<float> (getHeight()) - 2.0f * faceMargin) };
}

bool WyvButton::hitTest (int x, int y)
{
    const auto face = faceArea();
    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);
    // The right and bottom edges are exclusive. A 91 x 53 button has a face of 79 x 41 and takes x
    // from 6 to 84 and y from 6 to 46.
    return px >= face.getX() && py >= face.getY() && px < face.getRight() && py < face.getBottom();
}

void WyvButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto face = faceArea();
    const bool lit = alwaysLit || getToggleState();

    if (lit)
    {
        // The glow is drawn before the face, which then covers its inner part and leaves the spill
        // around the edge.
        juce::Path outline;
        outline.addRoundedRectangle (face, cornerSize);
        juce::DropShadow (onColour.withAlpha (glowAlpha), glowRadius, {}).drawForPath (g, outline);
    }

    const auto base = lit ? onColour : unlitColour;
    g.setGradientFill (juce::ColourGradient (base.brighter (lit ? litBrighten : unlitBrighten), face.getCentreX(), face.getY(),
                                             base.darker (faceDarken), face.getCentreX(), face.getBottom(), false));
    g.fillRoundedRectangle (face, cornerSize);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (face, cornerSize, outlineThickness);

    g.setFont (font);
    g.setColour (lit && whiteLabelWhenOn ? juce::Colours::white : juce::Colours::black);
    g.drawText (label, face, juce::Justification::centred, true);
}
