#include "../../Source/presets/FactoryPresets.h"
#include "../../tools/presets/VstPresetFile.h"
#include "../support/XDisplay.h"
#include "LoadedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>

#include <gtest/gtest.h>

namespace
{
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
    // Its output closing is not its end: the exit code is read only once the process is known to have ended.
    writer.readAllProcessOutput();
    ASSERT_TRUE (writer.waitForProcessToFinish (static_cast<int> (std::chrono::milliseconds (testsupport::asyncDeadline).count())));
    ASSERT_EQ (writer.getExitCode(), 0u);

    const testsupport::LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);

    for (const auto& preset : tavone::presets::factoryPresets)
    {
        const auto file = folder.getFile().getChildFile (juce::String (preset.name) + ".vstpreset");
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << preset.name;

        for (auto* parameter : plugin.instance->getParameters())
            parameter->setValueNotifyingHost (0.5f);
        ASSERT_TRUE (loadPresetFile (*plugin.instance, data)) << preset.name;

        const auto& parameters = plugin.instance->getParameters();
        for (int i = 0; i < 12; ++i)
        {
            const auto [low, high] = ranges[i];
            EXPECT_NEAR (parameters[i]->getValue(), (preset.values[static_cast<size_t> (i)] - low) / (high - low), 1e-6f)
                << preset.name << " " << tavone::presets::parameterOrder[static_cast<size_t> (i)];
        }
    }
    folder.getFile().deleteRecursively();
}

// A preset file that holds no number for a knob, the voicing choice and a switch leaves all three where they
// were; a value out of range is clamped, as before.
TEST (FactoryPresetFiles, APresetValueThatIsNoNumberLeavesItsParameterWhereItIs)
{
    juce::XmlElement state ("Parameters");
    for (const auto& [id, value] : { std::pair { "LOW", "nan" }, std::pair { "SAT_TYPE", "nan" }, std::pair { "BYPASS", "nan" },
                                     std::pair { "MID", "inf" } })
    {
        auto* parameter = state.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    const auto classId = tavone::presets::processorClassId (juce::ByteOrder::bigEndianInt ("Mirl"), juce::ByteOrder::bigEndianInt ("Tvnb"));
    const auto preset = tavone::presets::makeVstPreset (classId, block, "Hostile", "WYV Tavone Bass", "Fx|EQ|Dynamic");

    const testsupport::LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);

    const auto& parameters = plugin.instance->getParameters();
    const int low = 2, mid = 4, satType = 6, bypass = 11;
    for (int i : { low, satType, bypass })
        parameters[i]->setValueNotifyingHost (i == low ? 0.65f : 1.0f);
    ASSERT_TRUE (loadPresetFile (*plugin.instance, preset));

    EXPECT_NEAR (parameters[low]->getValue(), 0.65f, 1e-6f);
    EXPECT_EQ (parameters[satType]->getValue(), 1.0f);
    EXPECT_EQ (parameters[bypass]->getValue(), 1.0f);
    EXPECT_EQ (parameters[mid]->getValue(), 1.0f);
}
} // namespace
