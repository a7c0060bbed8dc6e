#pragma once

#include "BuiltOrInstalled.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testsupport
{
inline juce::File vst3Bundle() { return builtOrInstalled ("TAVONE_VST3_BUNDLE", TAVONE_VST3_BUNDLE); }

// The VST3 bundle's plug-in, instantiated as a VST3 host does (instance null if that fails). The format
// manager that made it lives as long as it.
struct LoadedPlugin
{
    LoadedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (found, vst3Bundle().getFullPathName());
        if (found.size() == 1)
            description = *found[0];

        juce::String error;
        instance = formats.createPluginInstance (description, 48000.0, 512, error);
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace testsupport
