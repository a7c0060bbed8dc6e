/*
 * Drives the whole editor canvas against a real processor: layout, parameter attachments, turning
 * the panel over, linked gain drags, the tube's glow, the lamps and meters, and painting without
 * photographs. The tests change parameters or send mouse events, step the canvas by calling its
 * timer callback themselves, then read parameters, component state or single pixels from
 * snapshots. Glow and lamp checks need those ticks, because a changed parameter reaches them
 * there. Gesture counts come from a recorder that stands in for the host.
 */
#include "gui/WyvCanvas.h"

#include "PluginProcessor.h"
#include "support/ChainHarness.h"
#include "support/GuiSupport.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::plainValue;
using testsupport::setPlainValue;

class Canvas : public testing::Test
{
protected:
    // Runs the timer's work directly, without waiting for a message loop. Thirty ticks stand for
    // one second, so 60 let the glow settle.
    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            canvas.timerCallback();
    }

    // For checks in which order does not matter: here presenciaKnob comes before midKnob, while in
    // the stacking order it follows it.
    std::vector<juce::Component*> children()
    {
        return { &canvas.inGainKnob, &canvas.outGainKnob, &canvas.lowKnob, &canvas.presenciaKnob, &canvas.midKnob,
                 &canvas.highKnob, &canvas.pcompMixKnob, &canvas.satDriveKnob, &canvas.satMixKnob, &canvas.inputLedMeter,
                 &canvas.outputLedMeter, &canvas.listenButton, &canvas.satTypeSwitch, &canvas.footswitch, &canvas.bypassLed };
    }

    // Must stay above the canvas: members are built in this order and destroyed in reverse, so the
    // canvas with its attachments goes while the processor still exists.
    TavoneBassAudioProcessor processor;
    WyvCanvas canvas { processor };
};

TEST_F (Canvas, ChildrenSitAtTheirPlacesInStackingOrder)
{
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] {
        { &canvas.inGainKnob, { 130, 323, 140, 140 } },  { &canvas.outGainKnob, { 929, 323, 140, 140 } },
        { &canvas.lowKnob, { 178, 520, 140, 140 } },     { &canvas.midKnob, { 355, 521, 140, 140 } },
        { &canvas.presenciaKnob, { 531, 520, 140, 140 } }, { &canvas.highKnob, { 708, 521, 140, 140 } },
        { &canvas.pcompMixKnob, { 888, 519, 140, 140 } }, { &canvas.satDriveKnob, { 440, 324, 140, 140 } },
        { &canvas.satMixKnob, { 616, 324, 140, 140 } },  { &canvas.inputLedMeter, { 68, 242, 270, 80 } },
        { &canvas.outputLedMeter, { 869, 242, 270, 80 } }, { &canvas.listenButton, { 345, 365, 91, 53 } },
        { &canvas.satTypeSwitch, { 475, 271, 70, 50 } },  { &canvas.footswitch, { 169, 741, 89, 89 } },
        { &canvas.bypassLed, { 178, 685, 70, 70 } },
    };
    // Fatal on purpose, since the loop below looks up 15 children by index. Child 0 is the one at
    // the back, so the table runs from the bottom of the stack to the top.
    ASSERT_EQ (canvas.getNumChildComponents(), 15);
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ (canvas.getChildComponent (i), places[i].first) << "stack position " << i + 1;
        EXPECT_EQ (places[i].first->getBounds(), places[i].second) << "stack position " << i + 1;
        EXPECT_TRUE (places[i].first->isVisible());
    }
    EXPECT_EQ (canvas.getBounds(), juce::Rectangle<int> (0, 0, 1200, 900));
    // The area ends at y = 607 + 353 = 960, 60 pixels below the canvas. Its middle, (599.5,
    // 783.5), is next to the pixel that the photograph test reads inside the window.
    EXPECT_EQ (canvas.glowRepaintArea, juce::Rectangle<int> (361, 607, 477, 353));
}

TEST_F (Canvas, ControlsAreAttachedToTheirParameters)
{
    setPlainValue (processor, ParamIDs::satSolo, 1.0f);
    setPlainValue (processor, ParamIDs::bypass, 1.0f);
    setPlainValue (processor, ParamIDs::outGain, -2.5f);
    EXPECT_TRUE (canvas.listenButton.getToggleState());
    EXPECT_TRUE (canvas.footswitch.getToggleState());
    EXPECT_EQ (canvas.outGainKnob.getValue(), -2.5);

    testsupport::WindowMouse window (canvas);
    // Both buttons were switched on through their parameters above, so a click has to take the
    // parameters back to 0.
    window.click (canvas.listenButton.getBounds().getCentre().toFloat());
    window.click (canvas.footswitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (plainValue (processor, ParamIDs::satSolo), 0.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::bypass), 0.0f);
}

TEST_F (Canvas, LogoTurnsThePanelOverAndAnyPressTurnsItBack)
{
    testsupport::WindowMouse window (canvas);
    // No child overlaps this square, so it shows the bare panel. Pixel (20, 20) of the snapshot is
    // (400, 320) on the canvas.
    const auto front = canvas.createComponentSnapshot ({ 380, 300, 40, 40 });

    window.click ({ 100.0f, 150.0f });
    EXPECT_FALSE (canvas.showingBack);

    window.click (WyvCanvas::logoBounds.getCentre().toFloat());
    EXPECT_TRUE (canvas.showingBack);
    for (auto* child : children())
        EXPECT_FALSE (child->isVisible());
    const auto back = canvas.createComponentSnapshot ({ 380, 300, 40, 40 });
    EXPECT_NE (back.getPixelAt (20, 20), front.getPixelAt (20, 20));

    // Presses where the front's controls were land on the canvas now.
    window.click (canvas.listenButton.getBounds().getCentre().toFloat());
    // The click turned the panel but did not reach the hidden listen button, or satSolo would now
    // be 1.
    EXPECT_FALSE (canvas.showingBack);
    EXPECT_EQ (plainValue (processor, ParamIDs::satSolo), 0.0f);
    for (auto* child : children())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (Canvas, LogoEdgesFollowTheIntegerRectangle)
{
    const auto logo = WyvCanvas::logoBounds;
    // The right edge is exclusive: half a pixel before it still hits the logo, while the edge
    // itself misses.
    canvas.mouseDown (testsupport::mouseEvent (canvas, { static_cast<float> (logo.getRight()) - 0.5f, static_cast<float> (logo.getY()) }));
    EXPECT_TRUE (canvas.showingBack);
    // Turns the panel to the front again, because on the back the next press would turn it
    // wherever it landed.
    canvas.mouseDown (testsupport::mouseEvent (canvas, {}));
    canvas.mouseDown (testsupport::mouseEvent (canvas, { static_cast<float> (logo.getRight()), static_cast<float> (logo.getY()) }));
    EXPECT_FALSE (canvas.showingBack);
}

// Right-drag (or Command + left) on the input knob moves OUT_GAIN by the opposite amount, in one gesture.
TEST_F (Canvas, LinkedGainDragMovesOutputTheOtherWay)
{
    testsupport::HostRecorder host (processor);
    testsupport::WindowMouse window (canvas);
    const int outIndex = testsupport::parameterIndex (processor, ParamIDs::outGain);
    const auto centre = canvas.inGainKnob.getBounds().getCentre().toFloat();

    window.down (centre, juce::ModifierKeys::rightButtonModifier);
    // A drag of 250 pixels covers the range of 20, so 62.5 pixels move the input by 62.5 / 250 x
    // 20 = 5.
    window.drag (centre.translated (62.5f, 0.0f));
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::inGain), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::outGain), -5.0f);
    EXPECT_EQ (canvas.outGainKnob.getTooltip(), "-5.00");

    // The output is moved from outside in mid-drag, to where the full drag would take it. The
    // input then goes from 5 to 10 at 125 pixels; 200 pixels would ask for 16, so it stays at its
    // end. The output has to finish at -10 and the gesture must still count as one.
    setPlainValue (processor, ParamIDs::outGain, -10.0f);
    window.drag (centre.translated (125.0f, 0.0f));
    window.drag (centre.translated (200.0f, 0.0f));
    window.up (centre.translated (200.0f, 0.0f));
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::inGain), 10.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::outGain), -10.0f);
    EXPECT_EQ (host.begins[outIndex], 1);
    EXPECT_EQ (host.ends[outIndex], 1);

    // Starts from 10 and -10, where the first drag ended. The recorder keeps counting, so a second
    // gesture makes 2.
    window.down (centre, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    window.drag (centre.translated (-62.5f, 0.0f));
    window.up (centre.translated (-62.5f, 0.0f));
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::inGain), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::outGain), -5.0f);
    EXPECT_EQ (host.begins[outIndex], 2);
    EXPECT_EQ (host.ends[outIndex], 2);
}

TEST_F (Canvas, PlainLeftDragMovesInputOnlyAndAStillPressIsStillOneGesture)
{
    testsupport::HostRecorder host (processor);
    testsupport::WindowMouse window (canvas);
    const int outIndex = testsupport::parameterIndex (processor, ParamIDs::outGain);
    const auto centre = canvas.inGainKnob.getBounds().getCentre().toFloat();

    window.down (centre);
    window.drag (centre.translated (0.0f, -62.5f));
    window.up (centre.translated (0.0f, -62.5f));
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::inGain), 5.0f);
    EXPECT_EQ (plainValue (processor, ParamIDs::outGain), 0.0f);
    EXPECT_EQ (host.begins[outIndex], 0);

    // A press without movement still opens the output's gesture, so the release has to close it,
    // with no value change in between.
    window.down (centre, juce::ModifierKeys::rightButtonModifier);
    window.up (centre);
    EXPECT_EQ (host.begins[outIndex], 1);
    EXPECT_EQ (host.ends[outIndex], 1);
    EXPECT_EQ (host.changes[outIndex], 0);
}

struct GlowCase
{
    // Bounds for glowIntensity once settled; hot tells whether the glow should also warm the pixel
    // outside the window.
    float inGain, lowest, highest;
    bool hot;
};

// Takes the parameter interface alone, because Canvas already derives from testing::Test and
// TestWithParam would bring in a second copy of that base.
class CanvasGlow : public Canvas, public testing::WithParamInterface<GlowCase>
{
};

// After two seconds of ticks the glow has settled at the input gain's position times a flicker of at most
// +-2.3 %; it spills out of the window only near the top of the knob.
TEST_P (CanvasGlow, FollowsTheInputGain)
{
    const auto c = GetParam();
    setPlainValue (processor, ParamIDs::inGain, c.inGain);
    // Outside the tube's window the lit photograph equals the dark one: cross-fading them changes a pixel by a
    // rounding step at most, while the glow that spills out warms it clearly.
    const auto outsideWindow = [&] { return canvas.createComponentSnapshot ({ 599, 690, 1, 1 }).getPixelAt (0, 0); };
    const auto before = outsideWindow();

    ticks (60);
    // The flicker differs from tick to tick, so a further second is checked tick by tick instead
    // of by one reading.
    for (int i = 0; i < 30; ++i)
    {
        canvas.timerCallback();
        EXPECT_GE (canvas.glowIntensity, c.lowest) << c.inGain;
        EXPECT_LE (canvas.glowIntensity, c.highest) << c.inGain;
    }
    const auto after = outsideWindow();
    if (c.hot)
        EXPECT_GT (after.getRed() - before.getRed(), 4) << c.inGain;
    else
        EXPECT_LE (testsupport::channelDistance (after, before), 1) << c.inGain;
}

// The gain's position is (gain + 10) / 20, so 0 gives 0.5 and bounds of 0.4885 and 0.5115. At 10
// the upper bound is 1 and not 1.023: the flicker may not push the glow beyond full. At -10 the
// 0.001 leaves room for a remainder of the settling.
INSTANTIATE_TEST_SUITE_P (InputGain, CanvasGlow,
                          testing::Values (GlowCase { -10.0f, 0.0f, 0.001f, false }, GlowCase { 0.0f, 0.5f * 0.977f, 0.5f * 1.023f, false },
                                           GlowCase { 10.0f, 0.977f, 1.0f, true }),
                          [] (const testing::TestParamInfo<GlowCase>& glow) { return glow.index == 0 ? "Min" : glow.index == 1 ? "Mid" : "Max"; });

TEST_F (Canvas, LitPhotographShowsInTheWindowWithTheGlow)
{
    const auto inWindow = [&] { return canvas.createComponentSnapshot ({ 599, 784, 1, 1 }).getPixelAt (0, 0).getRed(); };
    const int dark = inWindow();
    setPlainValue (processor, ParamIDs::inGain, 0.0f);
    ticks (60);
    const int half = inWindow();
    setPlainValue (processor, ParamIDs::inGain, 10.0f);
    ticks (60);
    const int lit = inWindow();
    EXPECT_GT (half, dark + 20);
    EXPECT_GT (lit, half + 20);
}

TEST_F (Canvas, BypassLampLightsAtOnceAndFadesInThreeTicks)
{
    setPlainValue (processor, ParamIDs::bypass, 1.0f);
    canvas.timerCallback();
    EXPECT_TRUE (canvas.bypassLed.bypassed);
    EXPECT_EQ (canvas.bypassLed.brightness, 1.0f);

    setPlainValue (processor, ParamIDs::bypass, 0.0f);
    // A tick takes off (1 / 30) / 0.09 = 0.37037: 1 becomes 0.6296, then 0.2593, and the third
    // step stops at 0 instead of going to -0.111. The bypassed flag drops at the first tick, ahead
    // of the brightness.
    for (float expected : { 0.6296296f, 0.2592592f, 0.0f })
    {
        canvas.timerCallback();
        EXPECT_FALSE (canvas.bypassLed.bypassed);
        EXPECT_NEAR (canvas.bypassLed.brightness, expected, 1e-6f);
    }
}

TEST_F (Canvas, MetersShowWhatTheProcessorMeasured)
{
    testsupport::ChainHarness chain;
    auto& loud = chain.processor;
    // A second canvas, because the harness brings its own processor and the fixture's canvas
    // watches another one.
    WyvCanvas loudCanvas (loud);
    chain.set (ParamIDs::inGain, 10.0f);
    // Half a second of a 100 Hz tone on both channels, loud enough with the raised input gain to
    // set the clip flag.
    chain.process (testsupport::Channels (2, testsupport::sine (100.0, 48000.0, 24000, 0.9)));

    loudCanvas.timerCallback();
    EXPECT_EQ (loudCanvas.inputLedMeter.levelDb, loud.getInputMeter().levelDb.load());
    EXPECT_TRUE (loudCanvas.inputLedMeter.clipping);
    EXPECT_EQ (loudCanvas.inputLedMeter.clipBrightness, 1.0f);
    EXPECT_EQ (loudCanvas.outputLedMeter.levelDb, loud.getOutputMeter().levelDb.load());
    for (float b : loudCanvas.outputLedMeter.ledBrightness)
        EXPECT_EQ (b, 1.0f);
}

// A host that hands the input gain a non-finite value gets the glow of its default, and the glow follows the knob
// again once it moves.
TEST_F (Canvas, ANonFiniteInputGainNeverStopsTheGlow)
{
    // Written straight into the raw value, past the parameter's own conversion to its range.
    processor.parameters.getRawParameterValue (ParamIDs::inGain)->store (std::numeric_limits<float>::quiet_NaN());
    ticks (60);
    // The default gain of 0 sits at 0.5. The second half of the test matters as much: a NaN that
    // got into the smoothed glow would stay there, since arithmetic with NaN gives NaN again.
    EXPECT_NEAR (canvas.glowIntensity, 0.5f, 0.05f);

    setPlainValue (processor, ParamIDs::inGain, 10.0f);
    ticks (60);
    EXPECT_GT (canvas.glowIntensity, 0.95f);
}

// A photograph that does not decode leaves a flat colour; everything else goes on working.
TEST_F (Canvas, WithoutItsPhotographsPaintsFlatColoursAndStillWorks)
{
    canvas.panelFrontOff = {};
    canvas.panelFrontOn = {};
    canvas.panelBack = {};
    setPlainValue (processor, ParamIDs::inGain, 10.0f);
    // Brings the glow to full strength, so the canvas is painted in the state that calls for the
    // lit photograph.
    ticks (60);

    EXPECT_EQ (canvas.createComponentSnapshot ({ 5, 5, 1, 1 }).getPixelAt (0, 0), juce::Colour (0xff1c1c6b));
    testsupport::WindowMouse window (canvas);
    window.click (canvas.listenButton.getBounds().getCentre().toFloat());
    EXPECT_EQ (plainValue (processor, ParamIDs::satSolo), 1.0f);

    window.click (WyvCanvas::logoBounds.getCentre().toFloat());
    EXPECT_EQ (canvas.createComponentSnapshot ({ 5, 5, 1, 1 }).getPixelAt (0, 0), juce::Colour (0xff1c1c1e));
}
} // namespace
