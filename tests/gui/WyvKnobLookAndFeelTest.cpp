/*
 * Checks the knobs on a real canvas, so that look, ranges and parameter attachments are tested
 * together. Painting tests render one knob alone, find its pointer by colour and compare body
 * pixels with a recomputed gradient. The others set parameters or send mouse events and read back
 * tooltips, knob values, parameter values and the host's gesture counts. Pixel positions assume
 * knobs of 140 x 140 centred on (70, 70).
 */
#include "gui/WyvCanvas.h"

#include "PluginProcessor.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::channelDistance;

constexpr float pi = juce::MathConstants<float>::pi;
// Unit vectors in image coordinates, where y grows downwards, so the light comes from the upper
// left. Their length of 1 lets them be scaled by a knob's radius.
const juce::Point<float> towardsLight { -0.7032794f, -0.7109135f };
const juce::Point<float> awayFromLight { 0.7032793f, 0.7109136f };

// The nine knobs as the canvas sets them up.
class Knobs : public testing::Test
{
protected:
    // With no matching pixel the angle is 0, the same as straight up, so pixels has to be checked
    // along with it.
    struct Pointer
    {
        float angle;
        int pixels;
    };

    // The pointer's pixels (its colour, opaque) and the angle of their centroid, clockwise from straight up.
    static Pointer findPointer (juce::Slider& knob, juce::Colour colour)
    {
        const auto image = testsupport::paintAlone (knob);
        juce::Point<float> sum;
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (channelDistance (image.getPixelAt (x, y), colour) <= 12)
                {
                    // Measured from the knob's middle to the pixel's centre. The sum is not
                    // divided by the count, because scaling a vector leaves its angle unchanged.
                    sum += juce::Point<float> (static_cast<float> (x) + 0.5f - 70.0f, static_cast<float> (y) + 0.5f - 70.0f);
                    ++count;
                }
        return { count > 0 ? std::atan2 (sum.x, -sum.y) : 0.0f, count };
    }

    // Compares directions whatever the number of turns. For the lower left atan2 gives -0.8 pi
    // while the table says 1.2 pi; they differ by 2 pi, which remainder reduces to 0.
    static float angleBetween (float a, float b)
    {
        return std::abs (std::remainder (a - b, 2.0f * pi));
    }

    TavoneBassAudioProcessor processor;
    WyvCanvas canvas { processor };
};

TEST_F (Knobs, PointerTurnsFromLowerLeftThroughUpToLowerRight)
{
    auto& knob = canvas.lowKnob;
    // Clockwise from the top, the travel runs from 1.2 pi to 2.8 pi. Its middle is 2 pi, the same
    // direction as the 0 listed for the value 0.
    const std::pair<float, float> positions[] { { -10.0f, 1.2f * pi }, { 0.0f, 0.0f }, { 10.0f, 2.8f * pi } };
    for (const auto& [value, angle] : positions)
    {
        testsupport::setPlainValue (processor, ParamIDs::low, value);
        const auto pointer = findPointer (knob, juce::Colour (0xffcc2020));
        EXPECT_GT (pointer.pixels, 100) << value;
        EXPECT_LT (angleBetween (pointer.angle, angle), 0.03f) << value;
    }
}

struct KnobLook
{
    const char* name;
    // A pointer to member, because the table is built without a canvas and each test has its own;
    // the test applies it to the fixture's canvas.
    juce::Slider WyvCanvas::* knob;
    float radius;
    juce::uint32 pointer;
    juce::uint32 fill;
    bool highlight;
};

// Knobs already brings testing::Test, so just the parameter interface is added.
class KnobLooks : public Knobs, public testing::WithParamInterface<KnobLook>
{
};

// Discs of radius 54 (48.6 for the saturation pair), the pointer colours, and the white highlight only on the
// six cream knobs. Flat shading: the body runs from the fill brightened by 0.55 at the light point to the plain
// fill 2.1 r away, with no inner shadow.
TEST_P (KnobLooks, RadiusPointerAndShading)
{
    const auto look = GetParam();
    auto& knob = canvas.*(look.knob);
    const auto image = testsupport::paintAlone (knob);
    const juce::Point<float> centre (70.0f, 70.0f);

    // Along the horizontal through the centre (clear of the pointer at these values and of the shadow's offset).
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (70.0f - look.radius + 2.0f), 70).getAlpha(), 255) << look.name;
    EXPECT_LT (image.getPixelAt (juce::roundToInt (70.0f - look.radius - 3.0f), 70).getAlpha(), 255) << look.name;

    const auto pointer = findPointer (knob, juce::Colour (look.pointer));
    EXPECT_GT (pointer.pixels, 80) << look.name;

    const auto fill = juce::Colour (look.fill);
    // The light point lies 1.05 r from the centre, so the centre is 1.05 / 2.1 = 0.5 along the
    // gradient. The highlight's centre is (1.05 - 0.42) / 2.1 = 0.3 along and the shaded spot
    // (1.05 + 0.8) / 2.1 = 0.88.
    const auto bodyAt = [&] (juce::Point<float> p)
    {
        const float along = p.getDistanceFrom (centre + towardsLight * (1.05f * look.radius)) / (2.1f * look.radius);
        return fill.brighter (0.55f).interpolatedWith (fill, along);
    };
    // Pixel n has its centre at n + 0.5, hence the half taken off before rounding. With radius 54
    // the highlight's x is 54.05, which becomes 53.55 and picks pixel 54.
    const auto pixelAt = [&] (juce::Point<float> p) { return image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f)); };

    const auto highlightCentre = centre + towardsLight * (0.42f * look.radius);
    const auto expected = look.highlight ? bodyAt (highlightCentre).interpolatedWith (juce::Colours::white, 0.6f) : bodyAt (highlightCentre);
    EXPECT_LE (channelDistance (pixelAt (highlightCentre), expected), 4) << look.name;

    // Close to the rim on the dark side, where an inner shadow would make the pixel darker than
    // the plain gradient.
    const auto shadeSide = centre + awayFromLight * (0.8f * look.radius);
    EXPECT_LE (channelDistance (pixelAt (shadeSide), bodyAt (shadeSide)), 4) << look.name;
}

// The names become the ends of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Panel, KnobLooks,
    testing::Values (KnobLook { "inGain", &WyvCanvas::inGainKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "outGain", &WyvCanvas::outGainKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "low", &WyvCanvas::lowKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "mid", &WyvCanvas::midKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "presencia", &WyvCanvas::presenciaKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "high", &WyvCanvas::highKnob, 54.0f, 0xffcc2020, 0xffdedbd6, true },
                     KnobLook { "pcompMix", &WyvCanvas::pcompMixKnob, 54.0f, 0xffcc2020, 0xff058c81, false },
                     KnobLook { "satDrive", &WyvCanvas::satDriveKnob, 48.6f, 0xff000000, 0xffb23328, false },
                     KnobLook { "satMix", &WyvCanvas::satMixKnob, 48.6f, 0xffcc2020, 0xff4042bd, false }),
    [] (const testing::TestParamInfo<KnobLook>& knob) { return std::string (knob.param.name); });

TEST_F (Knobs, TooltipShowsTheValueWithTwoDecimalsAfterEveryChange)
{
    EXPECT_EQ (canvas.midKnob.getTooltip(), "0.00");
    testsupport::setPlainValue (processor, ParamIDs::mid, -3.5f);
    EXPECT_EQ (canvas.midKnob.getTooltip(), "-3.50");
    testsupport::setPlainValue (processor, ParamIDs::satDrive, 10.0f);
    EXPECT_EQ (canvas.satDriveKnob.getTooltip(), "10.00");
}

TEST_F (Knobs, DoubleClickReturnsKnobAndParameterToTheDefault)
{
    testsupport::WindowMouse window (canvas);
    // Both knobs are first moved off their defaults, otherwise a double click without effect would
    // pass.
    testsupport::setPlainValue (processor, ParamIDs::high, 7.0f);
    testsupport::setPlainValue (processor, ParamIDs::pcompMix, 4.0f);

    window.doubleClick (canvas.highKnob.getBounds().getCentre().toFloat());
    window.doubleClick (canvas.pcompMixKnob.getBounds().getCentre().toFloat());
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::high), 0.0f);
    EXPECT_EQ (canvas.highKnob.getValue(), 0.0);
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::pcompMix), 0.0f);
}

TEST_F (Knobs, DraggingUpOrRightMovesTheParameterInOneGesture)
{
    testsupport::HostRecorder host (processor);
    testsupport::WindowMouse window (canvas);
    const auto centre = canvas.presenciaKnob.getBounds().getCentre().toFloat();
    window.down (centre);
    window.drag (centre.translated (0.0f, -25.0f));
    // Offsets count from the press, and up and right add: 25 + 25 = 50 units, so the value rises
    // from 0 by 50 / 250 x 20 = 4.
    window.drag (centre.translated (25.0f, -25.0f));
    window.up (centre.translated (25.0f, -25.0f));

    // 250 units of drag cover the whole range of 20.
    EXPECT_NEAR (testsupport::plainValue (processor, ParamIDs::presencia), 4.0f, 1e-5f);
    const int index = testsupport::parameterIndex (processor, ParamIDs::presencia);
    EXPECT_EQ (host.begins[index], 1);
    EXPECT_EQ (host.ends[index], 1);
}
} // namespace
