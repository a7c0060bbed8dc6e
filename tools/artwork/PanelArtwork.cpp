/*
 * Draws the pedal's front, back and logo with vector shapes and text, then turns the panels into
 * something like photographs. Each panel is painted from the back forwards: the face, the printing
 * and fittings, the screws. After that one pass over the pixels adds grain, light and vignette,
 * and the front panel may get the tube's glow on top. Positions that the editor's live controls
 * must match come from the layout header, while the others are fixed here in picture coordinates.
 * The logo has to be rendered first, since the front panel draws it as a finished image.
 */
#include "PanelArtwork.h"

#include "gui/PanelLayout.h"

#include <cmath>
#include <vector>

namespace layout = tavone::gui::layout;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The enclosure: a powder-coated graphite face filling the frame, its rounded edge just inside the picture.
constexpr int faceInset = 10;
constexpr float faceCorner = 34.0f;
const juce::Colour backdrop { 0xff0b0b0d };
const juce::Colour faceColour { 0xff383b40 };
const juce::Colour backFaceColour { 0xff2f3236 };
const juce::Colour ink { 0xffe9e3d5 };
const juce::Colour accentRed { 0xffc8102e };
const juce::Colour logoRedTop { 0xffff4a4a };
const juce::Colour logoRedBottom { 0xffd0141e };

// Light from the upper left, as on a product table under a soft box.
const juce::Point<float> lightCentre { 260.0f, 120.0f };
// Distance from lightCentre at which the falloff in finishAsPhotograph reaches its floor; points
// farther away get no darker.
constexpr float lightReach = 1350.0f;

// The centres mirror each other about (600, 450): 44 + 1156 = 1200 and 44 + 856 = 900. Both panels
// use them, so the screws sit in the same corners front and back.
const juce::Point<float> screwCentres[] { { 44.0f, 44.0f }, { 1156.0f, 44.0f }, { 44.0f, 856.0f }, { 1156.0f, 856.0f } };

// JPEG works in 16 x 16 blocks when colour is subsampled; one more block of margin keeps the decoder's
// colour smoothing from reaching past the window.
constexpr int jpegBlock = 16;

juce::Rectangle<float> faceArea()
{
    // reduced takes the inset off each side, so the face is 20 narrower and 20 lower than the
    // picture.
    return juce::Rectangle<int> (0, 0, layout::designWidth, layout::designHeight).reduced (faceInset).toFloat();
}

juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height, float tracking = 0.0f)
{
    // The kerning factor is a share of the font height: a tracking of 0.16 at height 70 adds about
    // 11 units after each letter.
    return juce::Font (juce::FontOptions (typeface).withHeight (height).withKerningFactor (tracking));
}

// Literals here are UTF-8 (the middle dot, the dash).
juce::String utf8 (const char* text)
{
    // The plain String constructor for char pointers takes ASCII, so literals with bytes above 127
    // have to come through here.
    return juce::String::fromUTF8 (text);
}

void printText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Point<float> centre,
                juce::Colour colour = ink)
{
    g.setFont (font);
    g.setColour (colour);
    // Centres the text on a point by way of a box around it. The box is 600 wide and has room
    // above and below the letters, 98 high for a font of 70. The last argument below turns off the
    // ellipsis for text that is too long.
    const auto box = juce::Rectangle<float> (600.0f, font.getHeight() * 1.4f).withCentre (centre);
    g.drawText (text, box, juce::Justification::centred, false);
}

// ---- The metal ------------------------------------------------------------------------------------------------

void paintFace (juce::Graphics& g, juce::Colour colour)
{
    g.fillAll (backdrop);
    const auto face = faceArea();

    // The enclosure's rounded edge catches the light on top and falls into shadow below.
    juce::ColourGradient edge (colour.brighter (0.55f), 0.0f, face.getY(), colour.darker (0.8f), 0.0f, face.getBottom(), false);
    // The gradient fills the whole face, and the flat colour then covers all but a rim of 5. The
    // inner corner radius shrinks by the same 5, from 34 to 29, so the rim keeps its width around
    // the corners.
    g.setGradientFill (edge);
    g.fillRoundedRectangle (face, faceCorner);

    g.setColour (colour);
    g.fillRoundedRectangle (face.reduced (5.0f), faceCorner - 5.0f);

    // The soft box's broad reflection runs diagonally across the satin finish.
    juce::ColourGradient sheen (juce::Colour (0x00ffffff), 0.0f, 0.0f, juce::Colour (0x00ffffff), 900.0f, 900.0f, false);
    // Colours are written alpha first. The sheen rises from nothing to 0x12, or 18 of 255, at 38
    // per cent of the diagonal, near (342, 342), falls to 6 halfway and to nothing at (900, 900).
    // The end colours are transparent white rather than transparent black, so the blend stays
    // white.
    sheen.addColour (0.38, juce::Colour (0x12ffffff));
    sheen.addColour (0.5, juce::Colour (0x06ffffff));
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (face.reduced (5.0f), faceCorner - 5.0f);
}

// Brushed grain along x, fine noise everywhere, then the light's falloff and a lens vignette over the whole
// picture, printing included, as a camera would see it.
void finishAsPhotograph (juce::Image& image, juce::int64 seed)
{
    // A fixed seed makes the same picture on each run. The numbers are drawn in a set order, per
    // row one for the shade, one per column for the streak and one per pixel for the grain, so an
    // added or moved draw changes the noise that follows it.
    juce::Random random (seed);
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::vector<float> streak (static_cast<size_t> (width));
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const juce::Point<float> frameCentre (0.5f * static_cast<float> (width), 0.5f * static_cast<float> (height));

    for (int y = 0; y < height; ++y)
    {
        // Each row gets its own slowly wandering brush mark.
        float wander = 0.0f;
        // Shifts a whole row by at most 1.75 per cent either way.
        const float rowShade = (random.nextFloat() - 0.5f) * 0.035f;
        for (auto& s : streak)
        {
            // A low-pass filter over noise: each step moves wander 5 per cent of the way towards a
            // random target within 0.01 of zero. Neighbouring pixels therefore differ little,
            // which stretches the marks along x. Doubled and added to the row's shade, it keeps a
            // streak within 3.75 per cent.
            wander += ((random.nextFloat() - 0.5f) * 0.02f - wander) * 0.05f;
            s = rowShade + wander * 2.0f;
        }

        for (int x = 0; x < width; ++x)
        {
            const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
            // Falls in a straight line from 1.16 at the light to 0.82 at lightReach. In a 1200 by
            // 900 picture the far corner is about 1221 away, which gives 1.16 - 0.34 * 0.905, or
            // about 0.85.
            const float light = 1.16f - 0.34f * std::min (1.0f, p.getDistanceFrom (lightCentre) / lightReach);
            // 750 is the distance from centre to corner in a 1200 by 900 picture, where the factor
            // is 0.82. The power keeps the middle nearly even: halfway out it is still about 0.97.
            const float vignette = 1.0f - 0.18f * std::pow (p.getDistanceFrom (frameCentre) / 750.0f, 2.4f);
            const float gain = light * vignette * (1.0f + streak[static_cast<size_t> (x)]);
            // Up to 3.5 levels either way, drawn once per pixel and added to all three channels
            // alike, so the noise changes brightness and leaves no coloured specks. It is added
            // after the gain, so dark areas get as much of it as light ones.
            const float grain = (random.nextFloat() - 0.5f) * 7.0f;

            const auto c = pixels.getPixelColour (x, y);
            // The limit has to come before the cast: bright parts can pass 255 where the gain is
            // above 1, grain can take black below 0, and converting a float outside the range of
            // uint8 is undefined.
            const auto shade = [&] (juce::uint8 v) { return static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, static_cast<float> (v) * gain + grain)); };
            pixels.setPixelColour (x, y, juce::Colour (shade (c.getRed()), shade (c.getGreen()), shade (c.getBlue())));
        }
    }
}

// Angle is in radians and turns the slot alone. The head's shading and shadow stay put, so the
// light seems to come from the same side on each screw.
void paintScrew (juce::Graphics& g, juce::Point<float> centre, float angle)
{
    constexpr float radius = 13.0f;
    const auto head = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    juce::Path outline;
    outline.addEllipse (head);
    juce::DropShadow (juce::Colour (0x90000000), 6, { 2, 3 }).drawForPath (g, outline);

    // A radial gradient whose bright centre lies up and to the left of the screw's own, on the
    // side of lightCentre.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe4e5e8), centre.x - 6.0f, centre.y - 8.0f,
                                             juce::Colour (0xff55575c), centre.x + 9.0f, centre.y + 11.0f, true));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0x70000000));
    g.drawEllipse (head, 1.0f);

    // A cross-head slot, turned a little differently on every screw.
    juce::Path slot;
    // The slot is built around the origin, so that the rotation turns it about its own middle
    // before the translation carries it to the screw.
    slot.addRoundedRectangle (-9.0f, -1.8f, 18.0f, 3.6f, 1.2f);
    slot.addRoundedRectangle (-1.8f, -9.0f, 3.6f, 18.0f, 1.2f);
    const auto place = juce::AffineTransform::rotation (angle).translated (centre);
    g.setColour (juce::Colour (0xff1e1f22));
    g.fillPath (slot, place);
    g.setColour (juce::Colour (0x55ffffff));
    // This offset is applied after the rotation, so the bright edge falls to the lower right
    // whatever the screw's angle.
    g.strokePath (slot, juce::PathStrokeType (0.8f), place.translated (0.6f, 0.8f));
}

// ---- Printing around the controls ----------------------------------------------------------------------------

// A printed scale of eleven marks over the knob's 288 degrees of travel, longer at the ends and the middle.
void printKnobScale (juce::Graphics& g, juce::Point<int> centre, float discRadius)
{
    const auto c = centre.toFloat();
    constexpr int marks = 11;
    // Angles run clockwise from straight up, hence sine for x and negative cosine for y below. The
    // scale starts at 216 degrees, lower left, and ends at 504, which is 144 on the next turn,
    // lower right. Keeping the end above the start makes the marks pass over the top.
    constexpr float startAngle = 1.2f * pi;
    constexpr float endAngle = 2.8f * pi;

    for (int i = 0; i < marks; ++i)
    {
        // Steps of 28.8 degrees. Mark 5 lands on 2 pi, straight up. The cast to float comes before
        // the division, which would otherwise drop the fraction.
        const float angle = startAngle + (endAngle - startAngle) * static_cast<float> (i) / (marks - 1);
        const bool major = i == 0 || i == marks / 2 || i == marks - 1;
        // All marks start 9 outside the disc, and the long ones end 20 outside it. discRadius
        // therefore has to be the radius of the knob that is shown there, or the scale is covered
        // or stands off.
        const float inner = discRadius + 9.0f;
        const float outer = inner + (major ? 11.0f : 7.0f);
        const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
        g.setColour (ink.withAlpha (major ? 0.95f : 0.75f));
        g.drawLine ({ c + direction * inner, c + direction * outer }, major ? 2.6f : 1.8f);
    }
}

void printKnob (juce::Graphics& g, const PanelFonts& fonts, juce::Point<int> centre, float discRadius, const juce::String& legend)
{
    printKnobScale (g, centre, discRadius);
    // The legend's centre is 34 below the disc's edge, in the 72 degrees at the bottom that the
    // scale leaves free.
    printText (g, legend, fontOf (fonts.bold, 21.0f, 0.12f), centre.toFloat().translated (0.0f, discRadius + 34.0f));
}

// A recessed black slot holding one meter's six LED sockets, with the thresholds printed under them.
void paintMeterBezel (juce::Graphics& g, const PanelFonts& fonts, juce::Rectangle<int> meterBounds, const juce::String& legend)
{
    const auto origin = meterBounds.getPosition().toFloat();
    const float y = origin.y + layout::meterLedCentreY;
    // The slot is measured from the first and last LED centres, so it follows the layout when the
    // LEDs move. These must run from left to right, or the width turns out negative.
    const float left = origin.x + layout::meterLedCentreX.front() - 28.0f;
    const float right = origin.x + layout::meterLedCentreX.back() + 28.0f;
    const auto slot = juce::Rectangle<float> (left, y - 27.0f, right - left, 54.0f);

    juce::Path slotPath;
    // A corner radius of half the height, 27 of 54, makes both ends full half circles.
    slotPath.addRoundedRectangle (slot, 27.0f);
    g.setColour (juce::Colour (0x80ffffff));
    // The light stroke is drawn first and shifted down and right. The fill then covers its inner
    // part, so what stays is a bright lower lip that makes the slot look sunk in.
    g.strokePath (slotPath, juce::PathStrokeType (2.0f), juce::AffineTransform::translation (0.8f, 1.2f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0a0b), 0.0f, slot.getY(), juce::Colour (0xff1d1e21), 0.0f, slot.getBottom(), false));
    g.fillPath (slotPath);
    g.setColour (juce::Colour (0xff050506));
    g.strokePath (slotPath, juce::PathStrokeType (1.5f));

    // Label i is printed under meterLedCentreX[i], so this list and the layout's have to keep the
    // same length and order.
    const char* thresholds[] { "-34", "-24", "-20", "-17", "-14", "CLIP" };
    for (size_t i = 0; i < layout::meterLedCentreX.size(); ++i)
    {
        const juce::Point<float> centre (origin.x + layout::meterLedCentreX[i], y);
        // The ring is 6 wider than the LED and the black hole 4 narrower than the ring. That
        // leaves 2 of metal all round, and a dark gap of 1 between the metal and the LED drawn
        // there.
        const float socket = layout::meterLedDiameter + 6.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca1), centre.x, centre.y - socket * 0.5f,
                                                 juce::Colour (0xff2a2b2e), centre.x, centre.y + socket * 0.5f, false));
        g.fillEllipse (juce::Rectangle<float> (socket, socket).withCentre (centre));
        g.setColour (juce::Colour (0xff070708));
        g.fillEllipse (juce::Rectangle<float> (socket - 4.0f, socket - 4.0f).withCentre (centre));
        printText (g, thresholds[i], fontOf (fonts.regular, 12.5f), { centre.x, slot.getBottom() + 11.0f });
    }

    printText (g, legend, fontOf (fonts.bold, 17.0f, 0.18f), { 0.5f * (left + right), slot.getY() - 15.0f });
}

// The saturation section is framed by a printed line broken by its title, with the voicing switch's two
// positions named beside it.
void printSaturationSection (juce::Graphics& g, const PanelFonts& fonts)
{
    const auto frame = juce::Rectangle<float> (326.0f, 238.0f, 446.0f, 254.0f);
    const auto titleFont = fontOf (fonts.bold, 17.0f, 0.22f);
    const juce::String title ("SATURATION");
    // The added 26 leaves a gap of 13 between the line and the title on either side. Measuring the
    // text keeps that gap if the title or its font changes.
    const float titleWidth = juce::GlyphArrangement::getStringWidth (titleFont, title) + 26.0f;
    const float titleCentre = frame.getCentreX();

    juce::Path line;
    // The line starts at the title's left, runs round by the left, bottom and right sides and
    // stops at the title's right. It is never closed, as closing it would draw through the title.
    // Each corner is a curve that begins and ends 14 from the frame's corner point.
    line.startNewSubPath (titleCentre - titleWidth * 0.5f, frame.getY());
    line.lineTo (frame.getX() + 14.0f, frame.getY());
    line.quadraticTo (frame.getX(), frame.getY(), frame.getX(), frame.getY() + 14.0f);
    line.lineTo (frame.getX(), frame.getBottom() - 14.0f);
    line.quadraticTo (frame.getX(), frame.getBottom(), frame.getX() + 14.0f, frame.getBottom());
    line.lineTo (frame.getRight() - 14.0f, frame.getBottom());
    line.quadraticTo (frame.getRight(), frame.getBottom(), frame.getRight(), frame.getBottom() - 14.0f);
    line.lineTo (frame.getRight(), frame.getY() + 14.0f);
    line.quadraticTo (frame.getRight(), frame.getY(), frame.getRight() - 14.0f, frame.getY());
    line.lineTo (titleCentre + titleWidth * 0.5f, frame.getY());
    g.setColour (ink.withAlpha (0.8f));
    g.strokePath (line, juce::PathStrokeType (1.6f));
    printText (g, title, titleFont, { titleCentre, frame.getY() });

    const auto sw = layout::satTypeSwitchBounds.toFloat();
    const auto small = fontOf (fonts.bold, 14.0f, 0.1f);
    g.setFont (small);
    g.setColour (ink);
    // The box begins 126 left of the switch and is 120 wide, so this name ends 6 short of it. The
    // other name begins 6 past the right side, which puts both equally close.
    g.drawText ("HARD ROCK", juce::Rectangle<float> (sw.getX() - 126.0f, sw.getCentreY() - 10.0f, 120.0f, 20.0f), juce::Justification::centredRight, false);
    g.drawText ("MODERNO", juce::Rectangle<float> (sw.getRight() + 6.0f, sw.getCentreY() - 10.0f, 120.0f, 20.0f), juce::Justification::centredLeft, false);

    // The button prints its own word; the panel says what it does.
    const auto button = layout::listenButtonBounds.toFloat();
    printText (g, "SOLO", fontOf (fonts.bold, 14.0f, 0.2f), { button.getCentreX(), button.getY() - 10.0f });
}

void paintFootswitchRecess (juce::Graphics& g, const PanelFonts& fonts)
{
    const auto centre = layout::footswitchBounds.toFloat().getCentre();
    // Radius of the switch. The well and the nut are sized from it, 16 and 9 larger, so at least 7
    // of the well shows around the nut.
    const float housing = 0.5f * static_cast<float> (layout::footswitchBounds.getWidth());

    // A counter-sunk well around the switch, and the switch's hex nut in it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e0f11), centre.x, centre.y - housing - 16.0f,
                                             juce::Colour (0xff4a4d53), centre.x, centre.y + housing + 16.0f, false));
    // The well runs dark to light downwards, while the nut on it runs light to dark. Under light
    // from above, that makes one read as a hollow and the other as raised.
    g.fillEllipse (juce::Rectangle<float> (2.0f * (housing + 16.0f), 2.0f * (housing + 16.0f)).withCentre (centre));

    juce::Path nut;
    // The radius reaches the nut's corners. Starting at 30 degrees puts corners at the left and
    // right, with flat sides above and below.
    nut.addPolygon (centre, 6, housing + 9.0f, pi / 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd0d2d6), centre.x - 30.0f, centre.y - 40.0f,
                                             juce::Colour (0xff45474c), centre.x + 30.0f, centre.y + 45.0f, false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0x99000000));
    g.strokePath (nut, juce::PathStrokeType (1.2f));

    // The bypass lamp's chrome bezel above it.
    const auto lamp = layout::bypassLedBounds.toFloat().getCentre();
    // The bezel is 12 wider than the lamp and its black hole 7 narrower than the bezel: a metal
    // ring of 3.5, then a dark gap of 2.5 around the lamp.
    const float bezel = layout::bypassLedDiameter + 12.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe2e3e6), lamp.x, lamp.y - bezel * 0.5f,
                                             juce::Colour (0xff3b3d41), lamp.x, lamp.y + bezel * 0.5f, false));
    g.fillEllipse (juce::Rectangle<float> (bezel, bezel).withCentre (lamp));
    g.setColour (juce::Colour (0xff060607));
    g.fillEllipse (juce::Rectangle<float> (bezel - 7.0f, bezel - 7.0f).withCentre (lamp));

    const auto legend = fontOf (fonts.bold, 17.0f, 0.18f);
    g.setFont (legend);
    g.setColour (ink);
    g.drawText ("BYPASS", juce::Rectangle<float> (lamp.x + 30.0f, lamp.y - 10.0f, 120.0f, 20.0f), juce::Justification::centredLeft, false);
}

// ---- The tube window -----------------------------------------------------------------------------------------

struct TubeShape
{
    // The dark and the lit drawing share these shapes, so the glow lands on the parts it lights.
    // The window follows the layout, but the parts are in fixed picture coordinates and have to be
    // moved by hand if tubeGlowRegion moves. The filament height of 784 is the middle of both the
    // envelope, 752 + 32, and the plate, 765 + 19.
    juce::Rectangle<float> window = layout::tubeGlowRegion.toFloat().reduced (10.0f);
    juce::Rectangle<float> envelope { 488.0f, 752.0f, 224.0f, 64.0f };
    juce::Rectangle<float> plate { 540.0f, 765.0f, 120.0f, 38.0f };
    float filamentY = 784.0f;
};

void paintTubeWindow (juce::Graphics& g)
{
    const TubeShape tube;
    const auto region = layout::tubeGlowRegion.toFloat();

    // Chrome frame, then dark glass.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e7ea), 0.0f, region.getY(), juce::Colour (0xff2f3034), 0.0f, region.getBottom(), false));
    // The frame is inset by 2 and the glass by 10, so a chrome border of 8 stays visible.
    g.fillRoundedRectangle (region.reduced (2.0f), 18.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff07080a), 0.0f, tube.window.getY(), juce::Colour (0xff16171b), 0.0f, tube.window.getBottom(), false));
    g.fillRoundedRectangle (tube.window, 12.0f);

    // The tube lies on its side: glass envelope, grey plates, a silvered getter at one end, the pins at the other.
    g.setColour (juce::Colour (0xff2a2c31));
    g.fillRoundedRectangle (tube.envelope, 30.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8e9096), tube.envelope.getX(), tube.envelope.getY(),
                                             juce::Colour (0xff2b2c30), tube.envelope.getX() + 40.0f, tube.envelope.getBottom(), false));
    g.fillRoundedRectangle (tube.envelope.withWidth (34.0f), 17.0f);

    for (int i = 0; i < 2; ++i)
    {
        // Two strips of 15 at offsets 0 and 23 fill the plate's height of 38. The gap of 8 between
        // them, from 780 to 788, has the filament in its middle.
        const auto half = tube.plate.withHeight (15.0f).translated (0.0f, i == 0 ? 0.0f : 23.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d6066), 0.0f, half.getY(), juce::Colour (0xff2d2f33), 0.0f, half.getBottom(), false));
        g.fillRect (half);
    }
    g.setColour (juce::Colour (0xff3a3b40));
    // The unlit filament. It sticks out past both ends of the plates, and the pins below reuse its
    // colour.
    g.drawLine (tube.plate.getX() - 26.0f, tube.filamentY, tube.plate.getRight() + 30.0f, tube.filamentY, 1.6f);
    for (int pin = 0; pin < 4; ++pin)
        g.fillRect (tube.envelope.getRight() - 6.0f, tube.envelope.getY() + 12.0f + 12.0f * static_cast<float> (pin), 14.0f, 2.4f);

    g.setColour (juce::Colour (0x88b9bcc4));
    // The glass outline goes on after the parts, so it runs over the pins where they enter the
    // envelope.
    g.drawRoundedRectangle (tube.envelope, 30.0f, 1.4f);

    // The glass window reflects the room: one soft diagonal streak.
    juce::Path reflection;
    reflection.startNewSubPath (tube.window.getX() + 40.0f, tube.window.getY());
    reflection.lineTo (tube.window.getX() + 90.0f, tube.window.getY());
    reflection.lineTo (tube.window.getX() + 30.0f, tube.window.getBottom());
    // The streak slants left going down and ends 20 outside the window, so it is clipped to the
    // window below. The saved state takes the clip off again afterwards.
    reflection.lineTo (tube.window.getX() - 20.0f, tube.window.getBottom());
    reflection.closeSubPath();
    g.saveState();
    g.reduceClipRegion (tube.window.toNearestInt());
    g.setColour (juce::Colour (0x14ffffff));
    g.fillPath (reflection);
    g.restoreState();
}

// The lit tube: the filament white-orange, the plates and glass lit warm from inside.
void paintTubeGlow (juce::Graphics& g)
{
    const TubeShape tube;
    const auto area = tubeLightArea().toFloat();
    g.saveState();
    // Nothing below can colour a pixel outside this area, so the lit and the unlit panel stay
    // equal everywhere else.
    g.reduceClipRegion (tubeLightArea());

    // A round warm glow, stretched to the window's proportions, that has faded out before the area's edges.
    const auto centre = tube.plate.getCentre();
    const float radius = 0.5f * area.getHeight();
    g.saveState();
    // The glow is a circle as high as the area. Scaling x about its centre by width over height
    // makes it as wide as the area too: at 320 by 96, the radius of 48 becomes 160 sideways. The
    // inner saved state ends the scaling before the filament is drawn.
    g.addTransform (juce::AffineTransform::scale (area.getWidth() / area.getHeight(), 1.0f, centre.x, centre.y));
    juce::ColourGradient warmth (juce::Colour (0xb0ff8a1e), centre.x, centre.y, juce::Colour (0x00ff6a00), centre.x + radius, centre.y, true);
    // Opacity falls from 0xb0 to 0x50 in the first 45 per cent and then more slowly to zero, for a
    // bright middle with a long soft edge.
    warmth.addColour (0.45, juce::Colour (0x50ff7010));
    g.setGradientFill (warmth);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    g.restoreState();

    juce::ColourGradient core (juce::Colour (0xffffe2a8), centre.x, tube.filamentY, juce::Colour (0x00ff9a30), centre.x, tube.filamentY + 22.0f, true);
    g.setGradientFill (core);
    g.fillEllipse (juce::Rectangle<float> (tube.plate.getWidth() + 70.0f, 40.0f).withCentre ({ centre.x, tube.filamentY }));

    g.setColour (juce::Colour (0xfffff0c8));
    // Thicker than the unlit wire, 2.2 against 1.6, and 6 shorter at each end, so the wire's dark
    // ends still show.
    g.drawLine (tube.plate.getX() - 20.0f, tube.filamentY, tube.plate.getRight() + 24.0f, tube.filamentY, 2.2f);

    // The plates' edges catch the light.
    g.setColour (juce::Colour (0x90ffb060));
    // The two edges that face the filament: the bottom of the upper strip and the top of the lower
    // one.
    g.drawLine (tube.plate.getX(), tube.plate.getY() + 15.0f, tube.plate.getRight(), tube.plate.getY() + 15.0f, 1.4f);
    g.drawLine (tube.plate.getX(), tube.plate.getY() + 23.0f, tube.plate.getRight(), tube.plate.getY() + 23.0f, 1.4f);
    g.restoreState();
}

void paintHeader (juce::Graphics& g, const PanelFonts& fonts)
{
    printText (g, "TAVONE BASS", fontOf (fonts.bold, 70.0f, 0.16f), { 600.0f, 112.0f });
    // The spaces after each dot also end the hex escape, which would otherwise take in a following
    // letter from A to F, such as the C of the last word.
    printText (g, utf8 ("PREAMP  \xc2\xb7  SATURATION  \xc2\xb7  COMPRESSION"), fontOf (fonts.regular, 17.0f, 0.32f), { 600.0f, 164.0f });
    g.setColour (accentRed);
    g.fillRect (juce::Rectangle<float> (360.0f, 4.0f).withCentre ({ 600.0f, 190.0f }));
}
} // namespace

// The region shrunk to whole JPEG blocks, at least one block inside it on each side. Left and top
// round up and the others down: a left edge at 100 gives 131 / 16 = 8, so 128, and a right edge at
// 500 gives 484 / 16 = 30, so 480. The integer division rounds this way for coordinates that are
// not negative. A side can lose up to 31, so the region has to be well over 62 each way to leave
// anything.
juce::Rectangle<int> tubeLightArea()
{
    const auto region = layout::tubeGlowRegion;
    const int left = (region.getX() + 2 * jpegBlock - 1) / jpegBlock * jpegBlock;
    const int top = (region.getY() + 2 * jpegBlock - 1) / jpegBlock * jpegBlock;
    const int right = (region.getRight() - jpegBlock) / jpegBlock * jpegBlock;
    const int bottom = (region.getBottom() - jpegBlock) / jpegBlock * jpegBlock;
    return { left, top, right - left, bottom - top };
}

juce::Image renderLogo (const PanelFonts& fonts)
{
    // The last argument clears the image to transparent, so the panel shows through around the
    // letters.
    juce::Image logo (juce::Image::ARGB, layout::logoBounds.getWidth(), layout::logoBounds.getHeight(), true);
    juce::Graphics g (logo);
    const auto bounds = logo.getBounds().toFloat();

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (fontOf (fonts.bold, 78.0f, 0.04f), "WYV", 0.0f, 0.0f, bounds.getWidth(), 80.0f, juce::Justification::centred, 1);
    juce::Path letters;
    // Taking the letters as one path lets the shadow, the gradient and the outline follow the same
    // shape.
    glyphs.createPath (letters);

    juce::DropShadow (juce::Colour (0x70000000), 5, { 1, 2 }).drawForPath (g, letters);
    g.setGradientFill (juce::ColourGradient (logoRedTop, 0.0f, 8.0f, logoRedBottom, 0.0f, 78.0f, false));
    g.fillPath (letters);
    g.setColour (juce::Colour (0x66000000));
    g.strokePath (letters, juce::PathStrokeType (1.0f));

    g.setColour (logoRedTop);
    g.fillRoundedRectangle (juce::Rectangle<float> (150.0f, 3.0f).withCentre ({ bounds.getCentreX(), 82.0f }), 1.5f);
    g.setFont (fontOf (fonts.bold, 15.0f, 0.24f));
    // This line's box ends at 86 + 18 = 104, which is the height the layout's logo bounds need to
    // hold.
    g.drawText ("MIRELSONIQUE", juce::Rectangle<float> (0.0f, 86.0f, bounds.getWidth(), 18.0f), juce::Justification::centred, false);
    return logo;
}

juce::Image renderFrontPanel (const PanelFonts& fonts, const juce::Image& logo, bool tubeLit)
{
    juce::Image panel (juce::Image::RGB, layout::designWidth, layout::designHeight, true);
    {
        // The inner scope ends the drawing context before finishAsPhotograph opens the pixels, so
        // that all the drawing is in the image by then.
        juce::Graphics g (panel);
        paintFace (g, faceColour);
        paintHeader (g, fonts);

        paintMeterBezel (g, fonts, layout::inputMeterBounds, "INPUT LEVEL");
        paintMeterBezel (g, fonts, layout::outputMeterBounds, "OUTPUT LEVEL");

        printKnob (g, fonts, layout::inGainKnobCentre, layout::knobRadius, "INPUT");
        printKnob (g, fonts, layout::outGainKnobCentre, layout::knobRadius, "OUTPUT");
        printSaturationSection (g, fonts);
        printKnob (g, fonts, layout::satDriveKnobCentre, layout::saturationKnobRadius, "DRIVE");
        printKnob (g, fonts, layout::satMixKnobCentre, layout::saturationKnobRadius, "MIX");
        printKnob (g, fonts, layout::lowKnobCentre, layout::knobRadius, "LOW");
        printKnob (g, fonts, layout::midKnobCentre, layout::knobRadius, "MID");
        printKnob (g, fonts, layout::presenciaKnobCentre, layout::knobRadius, "PRESENCIA");
        printKnob (g, fonts, layout::highKnobCentre, layout::knobRadius, "HIGH");
        printKnob (g, fonts, layout::pcompMixKnobCentre, layout::knobRadius, "COMP");

        // The fittings and the logo go on before the photograph pass, so grain and light cover
        // them as they cover the metal.
        paintFootswitchRecess (g, fonts);
        paintTubeWindow (g);
        g.drawImageAt (logo, layout::logoBounds.getX(), layout::logoBounds.getY());

        float angle = 0.3f;
        // The angle grows before each use: 1.0, 1.7, 2.4 and 3.1 radians.
        for (const auto& centre : screwCentres)
            paintScrew (g, centre, angle += 0.7f);
    }
    // The seed is the same whether the tube is lit or not, so both pictures carry the same grain
    // and switching between them changes nothing but the light.
    finishAsPhotograph (panel, 0x7a40e);

    if (tubeLit)
    {
        juce::Graphics g (panel);
        // Painted after the photograph pass: before it, the grain and falloff would alter the
        // glow, and the two pictures could no longer be compared pixel by pixel outside the tube.
        paintTubeGlow (g);
    }
    return panel;
}

juce::Image renderBackPanel (const PanelFonts& fonts)
{
    juce::Image panel (juce::Image::RGB, layout::designWidth, layout::designHeight, true);
    {
        juce::Graphics g (panel);
        paintFace (g, backFaceColour);

        // The two jacks and the power input, with their names printed beside them as seen from behind.
        const auto paintJack = [&] (juce::Point<float> centre, const juce::String& name)
        {
            juce::Path nut;
            // Starting at angle 0 puts a corner of the nut at the top, unlike the footswitch's nut
            // on the front.
            nut.addPolygon (centre, 6, 40.0f, 0.0f);
            juce::DropShadow (juce::Colour (0x90000000), 10, { 3, 5 }).drawForPath (g, nut);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffdadce0), centre.x - 25.0f, centre.y - 35.0f,
                                                     juce::Colour (0xff404247), centre.x + 25.0f, centre.y + 35.0f, false));
            g.fillPath (nut);
            g.setColour (juce::Colour (0xff0a0a0b));
            g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (centre));
            g.setColour (juce::Colour (0xff8a8c91));
            g.drawEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (centre), 2.0f);
            printText (g, name, fontOf (fonts.bold, 20.0f, 0.2f), centre.translated (0.0f, 66.0f));
        };
        // The jacks lie at equal distances from the middle: 230 + 970 = 1200.
        paintJack ({ 230.0f, 450.0f }, "OUTPUT");
        paintJack ({ 970.0f, 450.0f }, "INPUT");

        const juce::Point<float> power (600.0f, 740.0f);
        g.setColour (juce::Colour (0xff121315));
        // The socket is built from the outside in, a dark square, a grey disc and a dark pin, each
        // covering the middle of the one before.
        g.fillRoundedRectangle (juce::Rectangle<float> (64.0f, 64.0f).withCentre (power), 8.0f);
        g.setColour (juce::Colour (0xff6d7075));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (power));
        g.setColour (juce::Colour (0xff121315));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (power));
        printText (g, utf8 ("9 V DC  \xe2\x80\x94  CENTRE NEGATIVE  \xe2\x80\x94  250 mA"), fontOf (fonts.bold, 15.0f, 0.14f), power.translated (0.0f, 54.0f));

        // The label plate.
        const auto plate = juce::Rectangle<float> (380.0f, 300.0f, 440.0f, 250.0f);
        juce::DropShadow (juce::Colour (0x80000000), 12, { 3, 6 }).drawForRectangle (g, plate.toNearestInt());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9d6cf), plate.getX(), plate.getY(), juce::Colour (0xffa8a59f), plate.getRight(), plate.getBottom(), false));
        g.fillRoundedRectangle (plate, 10.0f);
        g.setColour (juce::Colour (0xff1b1b1d));
        g.drawRoundedRectangle (plate.reduced (10.0f), 6.0f, 1.5f);
        const juce::Colour plateInk (0xff17171a);
        // The plate is light, so its text passes a dark colour in place of printText's pale
        // default.
        printText (g, "WYV Tavone Bass", fontOf (fonts.bold, 38.0f), { 600.0f, 362.0f }, plateInk);
        printText (g, "Bass preamp, saturation and compression", fontOf (fonts.regular, 17.0f), { 600.0f, 404.0f }, plateInk);
        printText (g, "Mirelsonique", fontOf (fonts.bold, 22.0f, 0.1f), { 600.0f, 458.0f }, accentRed.darker (0.2f));
        printText (g, "Version 1.0.0", fontOf (fonts.regular, 17.0f, 0.1f), { 600.0f, 496.0f }, plateInk);

        // Rubber feet in the corners, then the screws holding the back on.
        for (const auto& corner : { juce::Point<float> (130.0f, 130.0f), juce::Point<float> (1070.0f, 130.0f),
                                    juce::Point<float> (130.0f, 770.0f), juce::Point<float> (1070.0f, 770.0f) })
        {
            juce::Path foot;
            foot.addEllipse (juce::Rectangle<float> (74.0f, 74.0f).withCentre (corner));
            // The feet reach from 93 to 167 at the near corner and the screws end at 57, so
            // neither covers the other.
            juce::DropShadow (juce::Colour (0xa0000000), 10, { 2, 5 }).drawForPath (g, foot);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2c2e), corner.x - 20.0f, corner.y - 25.0f, juce::Colour (0xff0c0c0d), corner.x + 25.0f, corner.y + 30.0f, true));
            g.fillPath (foot);
        }
        float angle = 1.1f;
        for (const auto& centre : screwCentres)
            paintScrew (g, centre, angle += 0.9f);
    }
    // Another seed than the front's, so the two sides do not show the same grain.
    finishAsPhotograph (panel, 0xb4c7);
    return panel;
}
