#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The lamp beside the footswitch: green while the pedal is active, red while it is bypassed. The owner writes
// both members on each tick and repaints; `brightness` is how far the lamp shows red.
class BypassLed final : public juce::Component
{
public:
    BypassLed();
    ~BypassLed() override;

    void paint (juce::Graphics& g) override;

    bool bypassed = false;
    float brightness = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassLed)
};
