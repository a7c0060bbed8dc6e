#pragma once

#include <juce_core/juce_core.h>

// A VST3 preset file (.vstpreset): the header naming the processor's class, the processor's saved state as
// the component chunk, a small meta-information chunk with the preset's name, and the chunk list. Hosts list
// such files in their preset browsers and hand the component chunk back to the plug-in.
namespace tavone::presets
{
// The processor class ID as 32 hexadecimal digits (JUCE's VST3 wrapper derives it from the two four-letter codes).
juce::String processorClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode);

juce::MemoryBlock makeVstPreset (const juce::String& classId, const juce::MemoryBlock& processorState, const juce::String& presetName,
                                 const juce::String& pluginName, const juce::String& pluginCategory);
// What a file's bytes hold as a VST3 preset (hosts save them too): the processor class they are for, and that
// processor's saved state. `isVstPreset` is false for other files, and for a preset whose chunks are damaged.
struct VstPresetContents
{
    bool isVstPreset = false;
    juce::String classId;
    juce::MemoryBlock processorState;
};

VstPresetContents readVstPreset (const juce::MemoryBlock& file);
} // namespace tavone::presets
