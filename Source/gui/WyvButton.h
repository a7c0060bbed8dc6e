#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rectangular toggle button with a lit face and a printed label. A 6-pixel margin around the face holds the
// glow of the lit state and takes no clicks.
class WyvButton final : public juce::Button
{
public:
    explicit WyvButton (const juce::String& name);
    ~WyvButton() override;

    // Uses `newTypeface` for the label; without one the framework's bold font.
    void setTypeface (juce::Typeface::Ptr newTypeface);
    const juce::Font& getFont() const noexcept { return font; }

    bool hitTest (int x, int y) override;

    juce::String label;
    juce::Colour onColour { juce::Colours::yellow };
    bool alwaysLit = false;
    bool whiteLabelWhenOn = false;

    static constexpr float labelHeight = 23.25f;

private:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Rectangle<float> faceArea() const;

    juce::Typeface::Ptr typeface;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WyvButton)
};
