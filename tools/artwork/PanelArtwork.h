#pragma once

#include <juce_graphics/juce_graphics.h>

// Renders the pedal's photographs: the front face with the tube dark and lit, the back, and the red logo. The
// controls the editor draws itself (knobs, buttons, switch, footswitch cap, LEDs) are left out; the panel only
// prints their legends and the hardware around them.
struct PanelFonts
{
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr regular;
};

juce::Image renderLogo (const PanelFonts& fonts);
juce::Image renderFrontPanel (const PanelFonts& fonts, const juce::Image& logo, bool tubeLit);
juce::Image renderBackPanel (const PanelFonts& fonts);

// The part of the lit photograph that may differ from the dark one: inside the tube window, a whole JPEG block
// row and column away from its edges so that compressing and decoding cannot carry the glow outside the window.
juce::Rectangle<int> tubeLightArea();
