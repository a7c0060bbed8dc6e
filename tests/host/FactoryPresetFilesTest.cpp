#include "../../tools/presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const juce::File vst3Bundle { TAVONE_VST3_BUNDLE };
const juce::File presetsProgram { TAVONE_PRESETS_PROGRAM };

// The knob range of each parameter, in host order, to turn a preset's values into what the host sees.
constexpr std::pair<float, float> ranges[] { { -10, 10 }, { -10, 10 }, { -10, 10 }, { -10, 10 }, { -10, 10 }, { -10, 10 },
                                             { 0, 1 },    { 0, 10 },   { 0, 10 },   { 0, 1 },    { 0, 10 },   { 0, 1 } };

// What a VST3 host does with a preset file: hands it to the plug-in instance.
bool loadPresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    struct Loader final : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& presetData) : preset (presetData) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

        const juce::MemoryBlock& preset;
        bool loaded = false;
    } loader (data);

    instance.getExtensions (loader);
    return loader.loaded;
}

// Every preset file the tool writes loads through a VST3 host into the built plug-in and sets exactly its
// twelve values, whatever the plug-in held before.
TEST (FactoryPresetFiles, EachLoadsIntoThePlugInAndRestoresItsTwelveValues)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (juce::StringArray { presetsProgram.getFullPathName(), folder.getFile().getFullPathName() }));
    writer.readAllProcessOutput();
    ASSERT_EQ (writer.getExitCode(), 0u);

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, vst3Bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    for (const auto& preset : tavone::presets::factoryPresets)
    {
        const auto file = folder.getFile().getChildFile (juce::String (preset.name) + ".vstpreset");
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << preset.name;

        for (auto* parameter : instance->getParameters())
            parameter->setValueNotifyingHost (0.5f);
        ASSERT_TRUE (loadPresetFile (*instance, data)) << preset.name;

        const auto& parameters = instance->getParameters();
        for (int i = 0; i < 12; ++i)
        {
            const auto [low, high] = ranges[i];
            EXPECT_NEAR (parameters[i]->getValue(), (preset.values[static_cast<size_t> (i)] - low) / (high - low), 1e-6f)
                << preset.name << " " << tavone::presets::parameterOrder[static_cast<size_t> (i)];
        }
    }
    folder.getFile().deleteRecursively();
}
} // namespace
