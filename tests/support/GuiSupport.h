#pragma once

#include "ChainHarness.h"
#include "XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>

// Headless helpers for the editor's tests: mouse events delivered as a window would, host-side records of
// parameter gestures, and pixels of painted components.
namespace testsupport
{
// A mouse event for `component` at `position` (its own coordinates), as the framework would build it.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}

// Puts a component in a real window (the tests run under a virtual display) and sends it mouse input through
// the window, so that child hit-testing, mouse listeners and transforms all take part as in a host. Input
// starts only once the window is viewable on the display.
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& topLevel) : component (topLevel)
    {
        component.addToDesktop (0);
        component.setVisible (true);
        EXPECT_TRUE (waitUntilViewable (component)) << "the window never became viewable";
    }

    ~WindowMouse() { component.removeFromDesktop(); }

    // Every press comes well after the previous one, so two presses never make a double-click.
    void down (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        time += 1000;
        pressed = button;
        send (at, button);
    }
    void drag (juce::Point<float> to) { send (to, pressed); }
    void up (juce::Point<float> at)
    {
        send (at, juce::ModifierKeys());
        pressed = juce::ModifierKeys();
    }
    void click (juce::Point<float> at)
    {
        down (at);
        up (at);
    }
    void doubleClick (juce::Point<float> at)
    {
        click (at);
        pressed = juce::ModifierKeys::leftButtonModifier;
        send (at, pressed);
        up (at);
    }

private:
    // The framework takes the keyboard's modifiers from its global state, and the buttons from the event.
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 20;
        juce::ModifierKeys::currentModifiers = mods;
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                               juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::Component& component;
    juce::ModifierKeys pressed;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// What a host learns about parameters: gesture begins and ends and value changes, per parameter index.
struct HostRecorder final : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> changes, begins, ends;
};

inline int parameterIndex (TavoneBassAudioProcessor& processor, const char* id)
{
    return processor.parameters.getParameter (id)->getParameterIndex();
}

inline float plainValue (TavoneBassAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// The component painted alone on a transparent background, at its own size.
inline juce::Image paintAlone (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}
} // namespace testsupport
