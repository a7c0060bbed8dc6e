#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round metal footswitch. It only shows whether it is being pressed; the bypass lamp shows the state.
class FootswitchButton final : public juce::Button
{
public:
    explicit FootswitchButton (const juce::String& name);
    ~FootswitchButton() override;

private:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootswitchButton)
};
