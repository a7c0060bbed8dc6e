#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testsupport
{
// The built VST3 bundle's plug-in, instantiated as a VST3 host does (instance null if that fails). The format
// manager that made it lives as long as it.
struct LoadedPlugin
{
    LoadedPlugin()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (found, juce::File (TAVONE_VST3_BUNDLE).getFullPathName());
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
