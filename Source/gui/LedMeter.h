#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A row of six LEDs showing a level: four green, one yellow and the red clip LED. Each lights at once when its
// threshold is met and fades out over 90 ms, however often it is updated.
class LedMeter final : public juce::Component
{
public:
    LedMeter();
    ~LedMeter() override;

    void paint (juce::Graphics& g) override;

    // Moves the brightnesses towards what `levelDb` and `clipping` call for; the owner repaints afterwards.
    void updateBrightness();
    // The same at a given moment of the high-resolution millisecond counter.
    void updateBrightnessAt (double nowMs);

    // One glowing lamp: the off colour blended towards the on colour by `brightness`, with a halo when lit.
    static void drawLed (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour onColour,
                         juce::Colour offColour, float brightness);

    static constexpr int numLevelLeds = 5;
    static constexpr float levelOffsetDb = 14.0f;
    static constexpr std::array<float, numLevelLeds> thresholds { -20.0f, -10.0f, -6.0f, -3.0f, 0.0f };
    static constexpr float fadeSeconds = 0.09f;
    static constexpr float longestStepSeconds = 0.1f;
    static constexpr float firstStepSeconds = 1.0f / 30.0f;

    // What to show, written by the owner.
    float levelDb = -100.0f;
    bool clipping = false;

    std::array<float, numLevelLeds> ledBrightness {};
    float clipBrightness = 0.0f;

private:
    double lastUpdateMs = 0.0;
    bool hasLastUpdate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
