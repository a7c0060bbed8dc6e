#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The dialog that asks for a preset's name, inside the program's own window: its name field takes typing as soon as
// it opens, whether or not the window manager lets a component take the keyboard (a separate dialog window got
// none until it was clicked), and a name that cannot be used keeps the dialog open with the reason under the field
// and the name in it to correct.
namespace tavone::standalone
{
class PresetNameDialog final : public juce::Component,
                               private juce::Timer
{
public:
    // `accept` is given the name on Save (or Return): the reason it cannot be used, or nothing once it was used,
    // which closes the dialog. `closed` is called once it has closed, by Save, Cancel or Escape.
    PresetNameDialog (const juce::String& title, const juce::String& name, std::function<juce::String (const juce::String&)> accept,
                      std::function<void()> closed);

    // Shows the dialog over the whole of `parent`, modal, with the keyboard in the name field.
    void showOver (juce::Component& parent);

    void save();
    void cancel();

    juce::TextEditor& nameField() { return name; }
    juce::String reasonShown() const { return reason.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;
    void close();

    juce::Label title, reason;
    juce::TextEditor name;
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };
    std::function<juce::String (const juce::String&)> accept;
    std::function<void()> closed;
    juce::String refusedName;
    int focusAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameDialog)
};
} // namespace tavone::standalone
