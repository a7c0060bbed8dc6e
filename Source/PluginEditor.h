#pragma once

#include "gui/WyvCanvas.h"

class TavoneBassAudioProcessor;

// The plug-in window: the pedal canvas scaled to the window's width, kept at 4:3 between 480 x 360 and
// 1000 x 750, with the knobs' tooltips.
class TavoneBassAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TavoneBassAudioProcessorEditor (TavoneBassAudioProcessor& processorToEdit);
    ~TavoneBassAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    WyvCanvas& getCanvas() noexcept { return canvas; }

    static constexpr int defaultWidth = 650;
    static constexpr int defaultHeight = 487;
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 360;
    static constexpr int maximumWidth = 1000;
    static constexpr int maximumHeight = 750;
    static constexpr double aspectRatio = 4.0 / 3.0;
    static constexpr int tooltipDelayMs = 200;

private:
    TavoneBassAudioProcessor& ownerProcessor;
    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };
    WyvCanvas canvas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoneBassAudioProcessorEditor)
};
