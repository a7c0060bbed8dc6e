#include "PresetNameDialog.h"

namespace tavone::standalone
{
namespace
{
constexpr int panelWidth = 380, panelHeight = 176, margin = 16, rowHeight = 28, buttonWidth = 90;
// How often, and for how long, the name field asks for the keyboard until its window has it.
constexpr int focusRetryMs = 50, mostFocusAttempts = 60;
const juce::Colour shade { 0x99000000 }, panelColour { 0xff2b2d31 }, reasonColour { 0xffffb3a7 };
} // namespace

PresetNameDialog::PresetNameDialog (const juce::String& titleText, const juce::String& initialName,
                                    std::function<juce::String (const juce::String&)> acceptName, std::function<void()> onClosed)
    : accept (std::move (acceptName)), closed (std::move (onClosed))
{
    title.setText (titleText, juce::dontSendNotification);
    title.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    reason.setColour (juce::Label::textColourId, reasonColour);
    reason.setJustificationType (juce::Justification::topLeft);
    reason.setMinimumHorizontalScale (1.0f);
    name.setText (initialName, false);
    name.setTitle ("The preset's name");
    name.onReturnKey = [this] { save(); };
    name.onEscapeKey = [this] { cancel(); };
    // The reason goes once the name changes: it was about the name as it stood. (The editor tells of a change
    // after the fact, so a change told after Save may be the one that made the refused name.)
    name.onTextChange = [this]
    {
        if (name.getText() != refusedName)
            reason.setText ({}, juce::dontSendNotification);
    };
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };
    for (auto* child : std::initializer_list<juce::Component*> { &title, &reason, &name, &saveButton, &cancelButton })
        addAndMakeVisible (child);
}

void PresetNameDialog::showOver (juce::Component& parent)
{
    parent.addAndMakeVisible (this);
    setBounds (parent.getLocalBounds());
    toFront (false);
    enterModalState (false);
    name.selectAll();
    focusAttempts = 0;
    timerCallback();
}

// Asked again until the window has the keyboard: a window that has just been shown may not have it yet.
void PresetNameDialog::timerCallback()
{
    if (name.hasKeyboardFocus (false) || ++focusAttempts > mostFocusAttempts)
        return stopTimer();
    name.grabKeyboardFocus();
    if (! name.hasKeyboardFocus (false))
        startTimer (focusRetryMs);
}

void PresetNameDialog::save()
{
    const auto problem = accept (name.getText());
    if (problem.isEmpty())
        return close();
    refusedName = name.getText();
    reason.setText (problem, juce::dontSendNotification);
    name.grabKeyboardFocus();
}

void PresetNameDialog::cancel()
{
    close();
}

void PresetNameDialog::close()
{
    stopTimer();
    exitModalState (0);
    setVisible (false);
    if (closed)
        closed();   // may delete this dialog: the last thing done here
}

// Keys that reach the dialog itself: while it is modal, the window hands it every key its name field did not get,
// which is every key when the window manager keeps the keyboard's focus on the window (focus that follows the
// pointer), where a component cannot take it. They go on to the name field, so typing always types the name.
bool PresetNameDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return name.keyPressed (key);
}

void PresetNameDialog::paint (juce::Graphics& g)
{
    g.fillAll (shade);
    const auto panel = getLocalBounds().withSizeKeepingCentre (panelWidth, panelHeight).toFloat();
    g.setColour (panelColour);
    g.fillRoundedRectangle (panel, 6.0f);
}

void PresetNameDialog::resized()
{
    auto panel = getLocalBounds().withSizeKeepingCentre (panelWidth, panelHeight).reduced (margin);
    title.setBounds (panel.removeFromTop (rowHeight));
    panel.removeFromTop (6);
    name.setBounds (panel.removeFromTop (rowHeight));
    auto buttons = panel.removeFromBottom (rowHeight);
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (8);
    saveButton.setBounds (buttons.removeFromRight (buttonWidth));
    reason.setBounds (panel.reduced (0, 4));
}
} // namespace tavone::standalone
