#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything sits on the pedal's face, in the 1200 x 900 design space of the panel photographs. The
// editor places its controls from these numbers and the artwork generator prints the panel around them, so the
// two always agree.
namespace tavone::gui::layout
{
inline constexpr int designWidth = 1200;
inline constexpr int designHeight = 900;

// Knobs: a 140 x 140 slider around each centre; the disc is smaller than the slider.
inline constexpr int knobSliderSize = 140;
inline constexpr float knobRadius = 54.0f;
inline constexpr float saturationKnobRadius = 48.6f;

inline const juce::Point<int> inGainKnobCentre { 200, 393 };
inline const juce::Point<int> outGainKnobCentre { 999, 393 };
inline const juce::Point<int> lowKnobCentre { 248, 590 };
inline const juce::Point<int> midKnobCentre { 425, 591 };
inline const juce::Point<int> presenciaKnobCentre { 601, 590 };
inline const juce::Point<int> highKnobCentre { 778, 591 };
inline const juce::Point<int> pcompMixKnobCentre { 958, 589 };
inline const juce::Point<int> satDriveKnobCentre { 510, 394 };
inline const juce::Point<int> satMixKnobCentre { 686, 394 };

inline const juce::Rectangle<int> inputMeterBounds { 68, 242, 270, 80 };
inline const juce::Rectangle<int> outputMeterBounds { 869, 242, 270, 80 };
inline const juce::Rectangle<int> listenButtonBounds { 345, 365, 91, 53 };
inline const juce::Rectangle<int> satTypeSwitchBounds { 475, 271, 70, 50 };
inline const juce::Rectangle<int> footswitchBounds { 169, 741, 89, 89 };
inline const juce::Rectangle<int> bypassLedBounds { 178, 685, 70, 70 };

// The glass window with the tube, and the logo that turns the panel over.
inline const juce::Rectangle<int> tubeGlowRegion { 452, 708, 295, 151 };
inline const juce::Rectangle<int> logoBounds { 930, 769, 210, 106 };

// The LEDs inside a meter (component coordinates), and the bypass lamp.
inline constexpr std::array<float, 6> meterLedCentreX { 40.0f, 78.0f, 116.0f, 154.0f, 192.0f, 230.0f };
inline constexpr float meterLedCentreY = 40.0f;
inline constexpr float meterLedDiameter = 32.0f;
inline constexpr float bypassLedDiameter = 25.0f;
} // namespace tavone::gui::layout
