#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>

// A processor as a host holds one, for fuzz targets that hand it outside data: prepared once, stereo at 48 kHz.
// After each input it plays a block of a loud tone, whose output must be finite, and every parameter must lie
// within its range; anything else ends the run as a finding.
namespace fuzzing
{
constexpr int blockSize = 256;

inline TavoneBassAudioProcessor& processor()
{
    // The framework's message thread is this one, as in a host. Neither is ever shut down: the framework's own
    // statics go at exit in an order that cannot take a shutdown then (its singletons log that they outlive it).
    [[maybe_unused]] static auto* const framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* const instance = []
    {
        auto* p = new TavoneBassAudioProcessor();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        p->setBusesLayout (layout);
        p->prepareToPlay (48000.0, blockSize);
        return p;
    }();
    return *instance;
}

inline void playAndCheck()
{
    auto& p = processor();
    juce::AudioBuffer<float> block (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.9f * std::sin (0.05f * static_cast<float> (i)));
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                std::abort();

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The value the chain reads, and the one the host sees.
            const auto& range = ranged->getNormalisableRange();
            const float plain = p.parameters.getRawParameterValue (ranged->paramID)->load();
            const float shown = ranged->convertFrom0to1 (ranged->getValue());
            if (! (plain >= range.start && plain <= range.end && shown >= range.start && shown <= range.end))
                std::abort();
        }
}
} // namespace fuzzing
