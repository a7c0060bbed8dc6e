#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws every knob of the panel as a lit disc with a drop shadow and a rounded pointer. Knobs differ through
// their fill colour and the per-slider properties named below.
class WyvKnobLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    WyvKnobLookAndFeel();
    ~WyvKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Per-slider properties.
    static inline const juce::Identifier knobRadiusOverride { "knobRadiusOverride" };
    static inline const juce::Identifier flatShading { "flatShading" };
    static inline const juce::Identifier noBrightSide { "noBrightSide" };
    static inline const juce::Identifier specAlpha { "specAlpha" };
    static inline const juce::Identifier tickColourARGB { "tickColourARGB" };

    static constexpr double defaultSpecAlpha = 0.6;
    static constexpr juce::uint32 defaultPointerColour = 0xffcc2020;

    // Towards the light (up and to the left) and away from it; the switch's ball shares them.
    static inline const juce::Point<float> lightDirection { -0.7032794f, -0.7109135f };
    static inline const juce::Point<float> shadeDirection { 0.7032793f, 0.7109136f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WyvKnobLookAndFeel)
};
