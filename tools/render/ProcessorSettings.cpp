/*
 * Sets the processor's parameters from text, a named preset or a saved state, lists what can be
 * set, and prepares the processor to run. Input that cannot be used ends in a RenderError. The two
 * ways in differ on range: a single setting beyond its range is refused, while such a value in a
 * state only draws a warning. Starting is a step of its own, and the latency listing goes through
 * it too, since the latency is read from a started processor.
 */
#include "ProcessorSettings.h"

#include "RenderOptions.h"
#include "StateBlock.h"
#include "../../Source/presets/FactoryPresets.h"
#include "../presets/VstPresetFile.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
// Throws instead of returning null, so callers can use the reference without a check.
juce::RangedAudioParameter& parameterWithId (TavoneBassAudioProcessor& processor, const juce::String& id)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        return *parameter;
    throw RenderError ("unknown parameter ID '" + id + "' (see --list)");
}

juce::String formatValue (float value, float step)
{
    // Steps of 1 or more show whole numbers, finer ones a single decimal: with a step of 0.1, 2.54
    // reads 2.5. A range without a step has an interval of 0 and also gets the decimal.
    return step >= 1.0f ? juce::String (juce::roundToInt (value)) : juce::String (value, 1);
}
} // namespace

juce::String describeParameters (TavoneBassAudioProcessor& processor)
{
    juce::String text;
    text << juce::String ("ID").paddedRight (' ', 11) << juce::String ("name").paddedRight (' ', 15)
         << "   min    max   step  default\n";

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Only ranged parameters have the limits and step listed here; others are left out.
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const float step = range.interval;
        // The range's ends are in the parameter's own units, but getDefaultValue gives a position
        // from 0 to 1, which has to be converted first.
        text << parameter->paramID.paddedRight (' ', 11) << parameter->getName (32).paddedRight (' ', 15)
             << formatValue (range.start, step).paddedLeft (' ', 6) << formatValue (range.end, step).paddedLeft (' ', 7)
             << formatValue (step, step).paddedLeft (' ', 7)
             << formatValue (range.convertFrom0to1 (parameter->getDefaultValue()), step).paddedLeft (' ', 9);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            // The number before each name is the choice's index, which is also the value
            // applySetting takes for it.
            juce::StringArray names;
            for (int i = 0; i < choice->choices.size(); ++i)
                names.add (juce::String (i) + " = " + choice->choices[i]);
            text << "   (" << names.joinIntoString (", ") << ")";
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            text << "   (0 = off, 1 = on)";
        }

        text << "\n";
    }

    return text;
}

void applySetting (TavoneBassAudioProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    auto& parameter = parameterWithId (processor, id);
    const auto& range = parameter.getNormalisableRange();

    // The numbers a saved state holds, in the same syntax: "0x5" or "3,5" is no number here either.
    const double value = valueText.getDoubleValue();
    // getDoubleValue gives 0 for text without a number, so the text itself must be checked. A NaN
    // has to be stopped here because its comparisons are all false and it would pass the range
    // check below.
    if (tavone::stateblock::isUnreadableValue (valueText) || ! std::isfinite (value))
        throw RenderError (id + " needs a number, not '" + valueText + "'");

    // Only parameters with steps of 1 or more insist on whole numbers: there 2.5 is refused, as
    // its floor 2 is less than it, while 3 passes.
    const bool wholeSteps = range.interval >= 1.0f;
    if (value < range.start || value > range.end || (wholeSteps && std::floor (value) < value))
        throw RenderError (id + " takes " + (wholeSteps ? "a whole number " : "a value ") + "from "
                           + formatValue (range.start, range.interval) + " to " + formatValue (range.end, range.interval)
                           + ", not " + valueText);

    // The parameter expects its position from 0 to 1, so the value in its own units is converted
    // through the range, including any skew.
    parameter.setValueNotifyingHost (range.convertTo0to1 (static_cast<float> (value)));
}

juce::String describeFactoryPresets()
{
    juce::String text;
    for (const auto& preset : tavone::presets::factoryPresets)
        text << juce::String (preset.name).paddedRight (' ', 20) << preset.description << "\n";
    return text;
}

juce::String describeLatency()
{
    // The rates hosts and interfaces offer most.
    constexpr double commonRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    juce::String text;
    for (const double rate : commonRates)
    {
        // A new processor for each rate, so no state carries over from the rate before.
        TavoneBassAudioProcessor processor;
        startProcessor (processor, 2, rate, 512);
        const auto samples = processor.getLatencySamples();
        // Samples over rate gives seconds, times 1000 milliseconds: 48 samples at 48000 Hz would
        // read 1.00 ms.
        text << juce::String (rate, 0).paddedLeft (' ', 6) << " Hz  " << juce::String (samples).paddedLeft (' ', 4)
             << " samples  " << juce::String (1000.0 * samples / rate, 2) << " ms\n";
    }
    return text;
}

void applyNamedPreset (TavoneBassAudioProcessor& processor, const juce::String& name)
{
    // The lookup gives null for a name it does not find, which must be ruled out before the preset
    // is dereferenced.
    const auto* preset = tavone::presets::findFactoryPreset (name.toStdString());
    if (preset == nullptr)
        throw RenderError ("unknown preset '" + name + "' (see --list-presets)");
    tavone::presets::applyFactoryPreset (processor, *preset);
}

void loadStateFile (TavoneBassAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    // The first test turns away folders and missing paths, the second a file whose reading fails.
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        throw RenderError ("cannot read state file " + file.getFullPathName());
    loadStateData (processor, block, file.getFullPathName());
}

// The processor is changed only by the last statement, so a state refused on the way leaves it as
// it was. The name serves only the messages.
void loadStateData (TavoneBassAudioProcessor& processor, const juce::MemoryBlock& data, const juce::String& name)
{
    // A VST3 preset file (the factory presets', or one a host saved) holds the state as its processor's chunk.
    const auto preset = tavone::presets::readVstPreset (data);
    // The class ID is built from this plug-in's own codes and compared before the chunk is looked
    // at, so a foreign preset gets its own message.
    if (preset.isVstPreset && preset.classId != tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode))
        throw RenderError (name + " is a VST3 preset of another plug-in");
    const auto& block = preset.isVstPreset ? preset.processorState : data;

    const auto xml = tavone::stateblock::xmlOf (block.getData(), static_cast<int> (block.getSize()));
    // Data that gives no XML and XML with another root tag get the same refusal; the tag is
    // compared with the parameter tree's type, ignoring case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters.state.getType().toString()))
        throw RenderError (name + " is not a saved state of " + processor.getName()
                           + " (give one saved by the plug-in or by --save-state, or a .vstpreset file)");

    // This pass only checks and warns. Warnings may already be printed when a later entry is
    // refused.
    for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = parameter->getStringAttribute ("id");
        const auto valueText = parameter->getStringAttribute ("value");
        // An entry without a value attribute passes. The attribute has to be tested for, since a
        // missing one reads as empty text and would count as 0 in the range check below.
        if (parameter->hasAttribute ("value") && tavone::stateblock::isUnreadableValue (valueText))
            throw RenderError (name + " holds no number for " + id + " ('" + valueText + "')");

        // The plug-in restores such a state as a host would have it: what it does not know it ignores, and what
        // lies beyond a control's range it takes as the range's end. The user hears of both.
        const auto* known = processor.parameters.getParameter (id);
        const double value = valueText.getDoubleValue();
        // The null test must come first, as the range is read through the same pointer. For a
        // range ending at 200, a value of 250 is reported with 200 as the value used.
        if (known == nullptr)
            std::cerr << "tavone-render: warning: " << name << " sets " << id << ", which is no parameter of " << processor.getName()
                      << "; it is ignored\n";
        else if (const auto& range = known->getNormalisableRange(); parameter->hasAttribute ("value")
                 && (value < range.start || value > range.end))
            std::cerr << "tavone-render: warning: " << name << " holds " << valueText << " for " << id << ", beyond its range "
                      << formatValue (range.start, range.interval) << " to " << formatValue (range.end, range.interval) << "; "
                      << formatValue (range.snapToLegalValue (static_cast<float> (value)), range.interval) << " is used\n";
    }

    // The state is handed over as it was read, with out-of-range values still in it.
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock stateFileContents (TavoneBassAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The extension alone picks the format: .vstpreset, in upper or lower case, wraps the state as
    // a preset named after the file, and anything else gets the bare state. Nothing is written to
    // disk here.
    if (! file.hasFileExtension ("vstpreset"))
        return block;
    return tavone::presets::makeVstPreset (tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode), block,
                                           file.getFileNameWithoutExtension(), JucePlugin_Name, JucePlugin_Vst3Category);
}

void startProcessor (TavoneBassAudioProcessor& processor, int channels, double sampleRate, int blockSize)
{
    // Any count but 1 selects stereo, while the silent buffer below uses the count itself, so
    // callers should pass 1 or 2.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // prepareToPlay does not record the rate and block size in the JUCE base class; this call
    // does, so that getSampleRate and getBlockSize agree with what is prepared.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);

    // One silent block runs and its output is dropped. The second prepareToPlay has to follow it,
    // so that the caller's first block comes straight after a preparation.
    juce::AudioBuffer<float> silence (channels, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);
    processor.prepareToPlay (sampleRate, blockSize);
}
