#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The two-position slide switch of the saturation voicing. A click toggles it; a horizontal drag sets the side
// the pointer is on. Every press is one change gesture for the host.
class WyvSatTypeSwitch final : public juce::Component
{
public:
    WyvSatTypeSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    ~WyvSatTypeSwitch() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    // The ball's position 0..1, as last received from the parameter.
    float getPosition() const noexcept { return position; }

    static constexpr float margin = 8.0f;
    static constexpr float dragThreshold = 4.0f;

private:
    float innerWidth() const noexcept;
    float innerHeight() const noexcept;

    juce::ParameterAttachment attachment;
    float position = 0.0f;
    float dragStartX = 0.0f;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WyvSatTypeSwitch)
};
