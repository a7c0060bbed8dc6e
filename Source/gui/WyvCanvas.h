#pragma once

#include "BypassLed.h"
#include "FootswitchButton.h"
#include "LedMeter.h"
#include "WyvButton.h"
#include "WyvKnobLookAndFeel.h"
#include "WyvSatTypeSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class TavoneBassAudioProcessor;

// The whole pedal in its 1200 x 900 design space: the panel photograph, every control on it, the tube glow
// and the LEDs that a 33 ms timer keeps up to date. Clicking the logo turns the pedal over.
class WyvCanvas final : public juce::Component, private juce::Timer
{
public:
    explicit WyvCanvas (TavoneBassAudioProcessor& processorToShow);
    ~WyvCanvas() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One animation tick: meters, tube glow and bypass lamp follow the processor; their areas are repainted.
    void timerCallback() override;

    void setFrontControlsVisible (bool visible);

    static const juce::Rectangle<int> tubeGlowRegion;
    static const juce::Rectangle<int> logoBounds;

    static constexpr int timerIntervalMs = 33;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void setupKnob (juce::Slider& slider, const juce::String& paramID, std::unique_ptr<SliderAttachment>& attachment,
                    juce::Colour colour, juce::Point<int> centre, const juce::String& suffix);
    std::array<juce::Slider*, 9> knobs() noexcept;
    bool isLinkedDragPress (const juce::MouseEvent& event) const;
    void drawPhotograph (juce::Graphics& g, const juce::Image& photograph, size_t slot);
    void paintHotGlow (juce::Graphics& g);
    static void paintHotGlowGradients (juce::Graphics& g);
    void advanceBypassLed();

    TavoneBassAudioProcessor& processor;
    WyvKnobLookAndFeel knobLookAndFeel;
    juce::Typeface::Ptr boldTypeface;

public:
    // The photographs; an image that failed to decode is invalid and painted as a flat colour.
    juce::Image panelFrontOff;
    juce::Image panelFrontOn;
    juce::Image panelBack;
    bool showingBack = false;

    juce::Slider inGainKnob, outGainKnob, lowKnob, presenciaKnob, midKnob, highKnob, pcompMixKnob, satDriveKnob, satMixKnob;

private:
    std::unique_ptr<SliderAttachment> inGainAttachment, outGainAttachment, lowAttachment, presenciaAttachment, midAttachment,
        highAttachment, pcompMixAttachment, satDriveAttachment, satMixAttachment;
    juce::RangedAudioParameter* inGainParameter = nullptr;
    juce::RangedAudioParameter* outGainParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> outGainGesture;
    bool linkedDragActive = false;
    float linkedDragInStart = 0.0f;
    float linkedDragOutStart = 0.0f;

public:
    LedMeter inputLedMeter;
    LedMeter outputLedMeter;
    WyvButton listenButton { "Listen" };

private:
    std::unique_ptr<ButtonAttachment> listenAttachment;

public:
    WyvSatTypeSwitch satTypeSwitch;
    FootswitchButton footswitch { "Footswitch" };
    BypassLed bypassLed;

private:
    std::unique_ptr<ButtonAttachment> bypassAttachment;

public:
    // The tube: the smoothed input-gain position, the flickering intensity drawn, and the flicker's phase.
    float glowLevel = 0.0f;
    float glowIntensity = 0.0f;
    float glowPhase = 0.0f;
    juce::Rectangle<int> glowRepaintArea;

private:
    // The three photographs resampled once for the window's pixel size, so that painting them is a plain copy.
    struct Resampled
    {
        const juce::ImagePixelData* source = nullptr;
        juce::Image image;
    };
    std::array<Resampled, 3> resampledPhotographs;
    juce::Image hotGlowLayer;
    float hotGlowLayerScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WyvCanvas)
};
