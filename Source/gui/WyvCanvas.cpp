/*
 * Draws the pedal and ties its controls to the processor's parameters. The constructor builds the
 * controls, binds them through attachments and starts the timer. From then on timerCallback
 * carries meter readings and parameter values into the LED and glow state and asks for repaints;
 * paint turns that state into pixels and changes nothing but its caches of scaled images. The
 * mouse methods share showingBack, which selects the side drawn, and the linked-drag fields, which
 * matter from a press on the input knob until its release.
 */
#include "WyvCanvas.h"

#include "PanelLayout.h"
#include "PluginProcessor.h"

#include <BinaryData.h>

namespace layout = tavone::gui::layout;

const juce::Rectangle<int> WyvCanvas::tubeGlowRegion = layout::tubeGlowRegion;
const juce::Rectangle<int> WyvCanvas::logoBounds = layout::logoBounds;

namespace
{
const juce::Colour knobCream { 0xffdedbd6 };
const juce::Colour compressorTeal { 0xff058c81 };
const juce::Colour driveRed { 0xffb23328 };
const juce::Colour mixBlue { 0xff4042bd };
constexpr juce::uint32 drivePointerColour = 0xff000000;
const juce::Colour listenOnColour { 0xffeb9d67 };

const juce::Colour frontFallback { 0xff1c1c6b };
// Indices into resampledPhotographs. The two front photographs can both be drawn in one paint, so
// they need separate slots or they would evict each other's copy.
constexpr size_t frontOffSlot = 0, frontOnSlot = 1, backSlot = 2;
// Within this of a 1:1 scale the renderer copies images without resampling.
constexpr float exactScaleTolerance = 0.002f;
const juce::Colour backFallback { 0xff1c1c1e };
constexpr int tooltipDecimals = 2;

// The tube's glow: follows the input gain with a one-pole smoother and flickers with two slow sines. Above 90 %
// it spills out of the glass as two warm radial glows.
constexpr float glowRadiusToRegionWidth = 0.425f;
// Half-sizes of the repainted area in glow radii. They must stay larger than the outer glow
// ellipse in paintHotGlowGradients, which reaches 1.8 by 1.3 radii, or its edge would be cut off.
constexpr float glowRepaintHalfWidth = 1.9f;
constexpr float glowRepaintHalfHeight = 1.4f;
// Phase added per tick. The first sine advances 2 x 0.06 = 0.12 radians a tick, a cycle of about
// 52 ticks or 1.7 s; the second takes about 20 ticks.
constexpr float glowPhaseStep = 0.06f;
// Share of the remaining distance covered per tick: from 0 towards 1 the level goes 0.14, 0.26,
// and passes 0.9 after 16 ticks, about half a second.
constexpr float glowSmoothing = 0.14f;
constexpr float flickerDepth1 = 0.015f, flickerRate1 = 2.0f;
constexpr float flickerDepth2 = 0.008f, flickerRate2 = 5.3f;
constexpr float litOverlayFrom = 0.001f;
constexpr float hotGlowFrom = 0.9f;
constexpr float hotGlowSpan = 0.1f;

// The bypass lamp lights at once and fades over 90 ms, a tick of 1/30 s at a time.
constexpr float bypassFadeStep = 0.3703704f;

juce::Point<float> tubeCentre()
{
    return WyvCanvas::tubeGlowRegion.toFloat().getCentre();
}

float glowRadius()
{
    return glowRadiusToRegionWidth * static_cast<float> (WyvCanvas::tubeGlowRegion.getWidth());
}

juce::Rectangle<int> computeGlowRepaintArea()
{
    // The edges are rounded outwards so that no partly covered pixel is missed. The centre (599.5,
    // 783.5) and radius 125.375 give 361 to 838 across and 607 to 960 down, which runs past the
    // canvas's lower edge at 900.
    const auto c = tubeCentre();
    const float g = glowRadius();
    const float left = std::floor (c.x - glowRepaintHalfWidth * g);
    const float top = std::floor (c.y - glowRepaintHalfHeight * g);
    const float right = std::ceil (c.x + glowRepaintHalfWidth * g);
    const float bottom = std::ceil (c.y + glowRepaintHalfHeight * g);
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).toNearestInt();
}

float plainValue (TavoneBassAudioProcessor& processor, const char* parameterID)
{
    // The raw value is in the parameter's own units, not 0 to 1, so timerCallback has to normalise
    // the input gain itself.
    return tavone::plainValueOf (processor.parameters.getRawParameterValue (parameterID));
}
} // namespace

WyvCanvas::WyvCanvas (TavoneBassAudioProcessor& processorToShow)
    : processor (processorToShow),
      satTypeSwitch (processorToShow.parameters, ParamIDs::satType)
{
    panelFrontOff = juce::ImageCache::getFromMemory (BinaryData::wyv_panel_front_off_jpg, BinaryData::wyv_panel_front_off_jpgSize);
    panelFrontOn = juce::ImageCache::getFromMemory (BinaryData::wyv_panel_front_on_jpg, BinaryData::wyv_panel_front_on_jpgSize);
    panelBack = juce::ImageCache::getFromMemory (BinaryData::wyv_panel_back_jpg, BinaryData::wyv_panel_back_jpgSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);

    // Set up in this order, which is also their stacking order.
    setupKnob (inGainKnob, ParamIDs::inGain, inGainAttachment, knobCream, layout::inGainKnobCentre, {});
    setupKnob (outGainKnob, ParamIDs::outGain, outGainAttachment, knobCream, layout::outGainKnobCentre, {});
    setupKnob (lowKnob, ParamIDs::low, lowAttachment, knobCream, layout::lowKnobCentre, {});
    setupKnob (midKnob, ParamIDs::mid, midAttachment, knobCream, layout::midKnobCentre, {});
    setupKnob (presenciaKnob, ParamIDs::presencia, presenciaAttachment, knobCream, layout::presenciaKnobCentre, {});
    setupKnob (highKnob, ParamIDs::high, highAttachment, knobCream, layout::highKnobCentre, {});
    setupKnob (pcompMixKnob, ParamIDs::pcompMix, pcompMixAttachment, compressorTeal, layout::pcompMixKnobCentre, {});
    pcompMixKnob.getProperties().set (WyvKnobLookAndFeel::specAlpha, 0.0);
    setupKnob (satDriveKnob, ParamIDs::satDrive, satDriveAttachment, driveRed, layout::satDriveKnobCentre, {});
    // A juce::var has no unsigned 32-bit type, so the colour's bits are stored as a signed int.
    satDriveKnob.getProperties().set (WyvKnobLookAndFeel::tickColourARGB, static_cast<int> (drivePointerColour));
    satDriveKnob.getProperties().set (WyvKnobLookAndFeel::knobRadiusOverride, static_cast<double> (layout::saturationKnobRadius));
    satDriveKnob.getProperties().set (WyvKnobLookAndFeel::specAlpha, 0.0);
    setupKnob (satMixKnob, ParamIDs::satMix, satMixAttachment, mixBlue, layout::satMixKnobCentre, {});
    satMixKnob.getProperties().set (WyvKnobLookAndFeel::knobRadiusOverride, static_cast<double> (layout::saturationKnobRadius));
    satMixKnob.getProperties().set (WyvKnobLookAndFeel::specAlpha, 0.0);

    // The linked gain drag: the canvas watches the input knob's presses and moves OUT_GAIN the other way.
    inGainParameter = processor.parameters.getParameter (ParamIDs::inGain);
    outGainParameter = processor.parameters.getParameter (ParamIDs::outGain);
    // This second attachment exists to write OUT_GAIN during a linked drag. Its callback is empty
    // because outGainAttachment already moves the knob when the parameter changes.
    if (outGainParameter != nullptr)
        outGainGesture = std::make_unique<juce::ParameterAttachment> (*outGainParameter, [] (float) {});
    // The knob's mouse events now reach the canvas's own mouse methods too, with eventComponent
    // set to the knob and positions relative to it.
    inGainKnob.addMouseListener (this, false);
    // The drag's Command modifier must not turn this knob into velocity dragging.
    inGainKnob.setVelocityModeParameters (1.0, 1, 0.0, false);

    addAndMakeVisible (inputLedMeter);
    addAndMakeVisible (outputLedMeter);

    addAndMakeVisible (listenButton);
    // The attachment sends the button's toggle state to the parameter on a click, so without this
    // a click would change nothing. The footswitch needs it for the same reason.
    listenButton.setClickingTogglesState (true);
    listenButton.onColour = listenOnColour;
    listenButton.whiteLabelWhenOn = true;
    listenButton.setTypeface (boldTypeface);
    listenAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParamIDs::satSolo, listenButton);

    addAndMakeVisible (satTypeSwitch);
    addAndMakeVisible (footswitch);
    footswitch.setClickingTogglesState (true);
    bypassAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParamIDs::bypass, footswitch);
    addAndMakeVisible (bypassLed);

    // The area must be known before the timer starts, as each tick repaints it. setSize calls
    // resized, which places the controls that setupKnob has not already placed.
    glowRepaintArea = computeGlowRepaintArea();
    setSize (layout::designWidth, layout::designHeight);
    startTimer (timerIntervalMs);
}

WyvCanvas::~WyvCanvas()
{
    // Ticks stop before anything they touch is taken apart. The attachments are declared after the
    // controls they refer to and are therefore destroyed first; keep that order when adding
    // members.
    stopTimer();
    inGainKnob.removeMouseListener (this);
    // The slider does not own its look and feel, so the reference is dropped while the object
    // still exists.
    for (auto* knob : knobs())
        knob->setLookAndFeel (nullptr);
}

// Gives a slider its look, place, tooltip and parameter binding. The attachment comes last, so
// that its first update finds the slider fully set up.
void WyvCanvas::setupKnob (juce::Slider& slider, const juce::String& paramID, std::unique_ptr<SliderAttachment>& attachment,
                           juce::Colour colour, juce::Point<int> centre, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setLookAndFeel (&knobLookAndFeel);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.getProperties().set (WyvKnobLookAndFeel::flatShading, true);
    // A knob is redrawn only when it changes; the canvas's repaints of the tube under it reuse the last drawing.
    slider.setBufferedToImage (true);
    addAndMakeVisible (slider);
    // A centre of (200, 393) puts the slider's top left corner at (130, 323).
    slider.setBounds (juce::Rectangle<int> (layout::knobSliderSize, layout::knobSliderSize).withCentre (centre));

    // The tooltip follows every change, including the attachment's first push of the parameter's value.
    const auto showValue = [&slider, suffix] { slider.setTooltip (juce::String (slider.getValue(), tooltipDecimals) + suffix); };
    // A slider notifies only when its value changes, so a parameter equal to the slider's initial
    // value would otherwise leave the tooltip empty. The lambda holds its own copy of suffix,
    // which may be a temporary of the caller.
    showValue();
    slider.onValueChange = showValue;

    attachment = std::make_unique<SliderAttachment> (processor.parameters, paramID, slider);
}

void WyvCanvas::resized()
{
    // These bounds are fixed design coordinates and do not depend on the canvas's current size.
    // The knobs are absent because setupKnob places them.
    inputLedMeter.setBounds (layout::inputMeterBounds);
    outputLedMeter.setBounds (layout::outputMeterBounds);
    listenButton.setBounds (layout::listenButtonBounds);
    satTypeSwitch.setBounds (layout::satTypeSwitchBounds);
    footswitch.setBounds (layout::footswitchBounds);
    bypassLed.setBounds (layout::bypassLedBounds);
}

std::array<juce::Slider*, 9> WyvCanvas::knobs() noexcept
{
    // The order here has no effect on stacking; the callers apply the same setting to all of them.
    // A new knob must be added here, or it would stay visible on the back.
    return { &inGainKnob, &outGainKnob, &lowKnob, &presenciaKnob, &midKnob, &highKnob, &pcompMixKnob, &satDriveKnob, &satMixKnob };
}

// Hidden components take no clicks, so while the back is shown a press where a control used to be
// reaches the canvas and turns the panel over again.
void WyvCanvas::setFrontControlsVisible (bool visible)
{
    for (auto* knob : knobs())
        knob->setVisible (visible);
    for (auto* child : std::initializer_list<juce::Component*> { &inputLedMeter, &outputLedMeter, &listenButton, &satTypeSwitch, &footswitch, &bypassLed })
        child->setVisible (visible);
}

// ---- Painting ------------------------------------------------------------------------------------------------

void WyvCanvas::paint (juce::Graphics& g)
{
    if (showingBack)
    {
        if (panelBack.isValid())
            drawPhotograph (g, panelBack, backSlot);
        else
            g.fillAll (backFallback);
        // The tube is on the front, so the back skips both the lit overlay and the hot glow.
        return;
    }

    if (panelFrontOff.isValid())
        drawPhotograph (g, panelFrontOff, frontOffSlot);
    else
        g.fillAll (frontFallback);

    // The lit photograph cross-fades over the dark one as the tube warms up.
    if (panelFrontOn.isValid() && glowIntensity > litOverlayFrom)
    {
        // An intensity of 0.25 shows the lit photograph at a quarter strength over the dark one.
        // The opacity also applies to images drawn later, so it is put back to full afterwards.
        g.setOpacity (juce::jlimit (0.0f, 1.0f, glowIntensity));
        drawPhotograph (g, panelFrontOn, frontOnSlot);
        g.setOpacity (1.0f);
    }

    paintHotGlow (g);
}

// Stretched over the canvas. At the design size that is a 1:1 copy; at any other size the photograph is
// resampled once for that size and then copied, pixel for pixel, on every tick.
void WyvCanvas::drawPhotograph (juce::Graphics& g, const juce::Image& photograph, size_t slot)
{
    const auto area = getLocalBounds().toFloat();
    // The scale covers both the display's density and any transform on the canvas. At 1.5 the 1200
    // x 900 canvas needs an image of 1800 x 1350 pixels.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt (area.getWidth() * pixelScale);
    const int height = juce::roundToInt (area.getHeight() * pixelScale);

    // An area that rounds to less than one pixel also goes this way, since no image of that size
    // can be made.
    if (std::abs (pixelScale - 1.0f) < exactScaleTolerance || width < 1 || height < 1)
    {
        g.drawImage (photograph, area);
        return;
    }

    auto& resampled = resampledPhotographs[slot];
    // The cached copy is keyed by the source's pixel data and the target size, so a new scale or a
    // replaced photograph makes a new one. The source pointer is only compared, never followed.
    if (resampled.source != photograph.getPixelData().get() || resampled.image.getWidth() != width || resampled.image.getHeight() != height)
        resampled = { photograph.getPixelData().get(), photograph.rescaled (width, height, juce::Graphics::highResamplingQuality) };

    // The factor uses the rounded pixel size rather than 1 / pixelScale, so the image still fills
    // the canvas exactly. In the 1.5 example it is 1200 / 1800, which the context's own scale
    // cancels.
    g.drawImageTransformed (resampled.image, juce::AffineTransform::scale (area.getWidth() / static_cast<float> (width),
                                                                           area.getHeight() / static_cast<float> (height)));
}

// The glow's two radial gradients scale their alpha with the heat, so they are drawn once at full heat into a
// layer aligned with the window's pixels, and the layer is copied with the heat as its opacity.
void WyvCanvas::paintHotGlow (juce::Graphics& g)
{
    // Heat rises from 0 at an intensity of 0.9 to 1 at full: 0.95 gives 0.5. Below that range the
    // clamp gives 0 and nothing is drawn.
    const float heat = juce::jlimit (0.0f, 1.0f, (glowIntensity - hotGlowFrom) / hotGlowSpan);
    if (heat <= litOverlayFrom)
        return;

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = glowRepaintArea.toFloat();
    // The area is widened to whole pixels so that the layer can be copied without resampling. At a
    // scale of 1.5 it runs from (541, 910) to (1257, 1440), a layer of 716 x 530.
    const auto pixels = juce::Rectangle<float>::leftTopRightBottom (std::floor (area.getX() * pixelScale), std::floor (area.getY() * pixelScale),
                                                                    std::ceil (area.getRight() * pixelScale), std::ceil (area.getBottom() * pixelScale));
    // The layer depends on the scale but not on the heat, so the flicker does not cause it to be
    // redrawn.
    if (! hotGlowLayer.isValid() || ! juce::approximatelyEqual (hotGlowLayerScale, pixelScale))
    {
        hotGlowLayer = juce::Image (juce::Image::ARGB, static_cast<int> (pixels.getWidth()), static_cast<int> (pixels.getHeight()), true);
        hotGlowLayerScale = pixelScale;
        juce::Graphics layer (hotGlowLayer);
        // Maps canvas coordinates to layer pixels, with the area's top left pixel at the layer's
        // origin. The gradients can then be painted in the same coordinates as on the canvas.
        layer.addTransform (juce::AffineTransform::scale (pixelScale).translated (-pixels.getX(), -pixels.getY()));
        paintHotGlowGradients (layer);
    }

    g.setOpacity (heat);
    // The layer is moved to its pixel position and then divided by the scale that the context will
    // multiply by, so it lands on the pixels it was made for.
    g.drawImageTransformed (hotGlowLayer, juce::AffineTransform::translation (pixels.getX(), pixels.getY()).scaled (1.0f / pixelScale));
    g.setOpacity (1.0f);
}

void WyvCanvas::paintHotGlowGradients (juce::Graphics& g)
{
    const auto c = tubeCentre();
    const float r = glowRadius();

    // The inner glow fades from an alpha of 0.11 at the centre through 0.07 at 40 % of the radius
    // to nothing at the full radius. The outer one is fainter and reaches 1.8 radii.
    juce::ColourGradient inner (juce::Colour (0xffffb347).withAlpha (0.11f), c, juce::Colour (0x00ffb347), c.translated (0.0f, -r), true);
    inner.addColour (0.4, juce::Colour (0xffff8c1a).withAlpha (0.07f));
    g.setGradientFill (inner);
    g.fillEllipse (c.x - 1.1f * r, c.y - 0.8f * r, 2.2f * r, 1.6f * r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff9d3d).withAlpha (0.04f), c, juce::Colour (0x00ff9d3d),
                                             c.translated (0.0f, -1.8f * r), true));
    g.fillEllipse (c.x - 1.8f * r, c.y - 1.3f * r, 3.6f * r, 2.6f * r);
}

// ---- Animation -----------------------------------------------------------------------------------------------

void WyvCanvas::timerCallback()
{
    // The meter values are atomics read independently of each other, so relaxed order is enough:
    // no other data depends on having seen them. They must be copied before updateBrightness is
    // called below.
    inputLedMeter.levelDb = processor.getInputMeter().levelDb.load (std::memory_order_relaxed);
    inputLedMeter.clipping = processor.getInputMeter().clipping.load (std::memory_order_relaxed);
    outputLedMeter.levelDb = processor.getOutputMeter().levelDb.load (std::memory_order_relaxed);
    outputLedMeter.clipping = processor.getOutputMeter().clipping.load (std::memory_order_relaxed);

    // The clamp keeps the target between 0 and 1; an input gain halfway through its range gives
    // 0.5.
    const float target = juce::jlimit (0.0f, 1.0f, (plainValue (processor, ParamIDs::inGain) - ParamRanges::bipolarKnobMin)
                                                       / (ParamRanges::bipolarKnobMax - ParamRanges::bipolarKnobMin));
    glowPhase += glowPhaseStep;
    const float flicker = 1.0f + flickerDepth1 * std::sin (flickerRate1 * glowPhase) + flickerDepth2 * std::sin (flickerRate2 * glowPhase);
    // The flicker is applied to the result and not fed back into glowLevel, so it cannot disturb
    // the smoothing.
    glowLevel += (target - glowLevel) * glowSmoothing;
    // At a level of 1 the clamp cuts off the upward flicker and leaves the dips. The deepest, 2.3
    // %, gives 0.977 and lowers the heat in paintHotGlow to 0.77.
    glowIntensity = juce::jlimit (0.0f, 1.0f, glowLevel * flicker);

    bypassLed.bypassed = plainValue (processor, ParamIDs::bypass) > ParamRanges::switchOnAbove;
    inputLedMeter.updateBrightness();
    outputLedMeter.updateBrightness();
    advanceBypassLed();

    // The glow area extends below the canvas, so it is trimmed to the visible part.
    repaint (glowRepaintArea.getIntersection (getLocalBounds()));
    inputLedMeter.repaint();
    outputLedMeter.repaint();
    bypassLed.repaint();
}

void WyvCanvas::advanceBypassLed()
{
    const float target = bypassLed.bypassed ? 1.0f : 0.0f;
    // The fall is a fixed amount per call, unlike LedMeter's measured time, so this must run once
    // per tick. From 1 the lamp goes to 0.63, 0.26 and then 0.
    if (target > bypassLed.brightness)
        bypassLed.brightness = target;
    else if (target < bypassLed.brightness)
        bypassLed.brightness = std::max (bypassLed.brightness - bypassFadeStep, 0.0f);
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

bool WyvCanvas::isLinkedDragPress (const juce::MouseEvent& event) const
{
    const auto& mods = event.mods;
    // isCommandDown means Ctrl on Windows and Linux. The null checks here cover the whole drag:
    // mouseDrag and mouseUp go on only if linkedDragActive was set after this returned true.
    return (mods.isRightButtonDown() || (mods.isLeftButtonDown() && mods.isCommandDown()))
           && inGainParameter != nullptr && outGainParameter != nullptr && outGainGesture != nullptr;
}

void WyvCanvas::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &inGainKnob)
    {
        if (isLinkedDragPress (event))
        {
            // Both starting positions are normalised to 0 to 1, so the two knobs turn by equal
            // amounts even if their ranges differ.
            linkedDragInStart = inGainParameter->getValue();
            linkedDragOutStart = outGainParameter->getValue();
            linkedDragActive = true;
            // Opens a gesture that mouseUp closes, so the host sees the OUT_GAIN changes in
            // between as one continuous edit.
            outGainGesture->beginGesture();
        }
        // Plain presses on the knob stop here as well. Their positions are relative to the knob
        // and must not be compared with logoBounds.
        return;
    }

    if (showingBack)
    {
        showingBack = false;
        setFrontControlsVisible (true);
        repaint();
        return;
    }

    const juce::Point<int> press (static_cast<int> (event.position.x), static_cast<int> (event.position.y));
    if (logoBounds.contains (press))
    {
        showingBack = true;
        setFrontControlsVisible (false);
        repaint();
    }
}

// The knob has already taken this drag step, so IN_GAIN holds its new value; OUT_GAIN moves the other way.
void WyvCanvas::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent != &inGainKnob || ! linkedDragActive)
        return;

    // With starts of 0.5 and 0.6, moving IN_GAIN to 0.7 puts OUT_GAIN at 0.4. Working from the
    // starts and not from the last step means that a drag that hits a limit and comes back
    // restores the original pairing.
    const float position = juce::jlimit (0.0f, 1.0f, linkedDragOutStart - (inGainParameter->getValue() - linkedDragInStart));
    const float value = outGainParameter->convertFrom0to1 (position);
    // setValueAsPartOfGesture expects the parameter's own units, hence the conversion from 0 to 1
    // above.
    outGainGesture->setValueAsPartOfGesture (value);
    outGainKnob.setTooltip (juce::String (value, tooltipDecimals));
}

void WyvCanvas::mouseUp (const juce::MouseEvent& event)
{
    // A press that started no linked drag opened no gesture, so there is none to end.
    if (event.eventComponent != &inGainKnob || ! linkedDragActive)
        return;

    linkedDragActive = false;
    outGainGesture->endGesture();
}
