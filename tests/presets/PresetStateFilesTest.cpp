#include "../../tools/presets/FactoryPresets.h"
#include "PluginProcessor.h"
#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

// The factory presets as the standalone program loads them: each file's bytes handed to the processor's own
// setStateInformation (Options, "Load a saved state..."), whatever the processor held before.
TEST (PresetStateFiles, EachLoadsThroughTheStandalonesRouteAndSetsItsTwelveValues)
{
    const testsupport::ScratchFolder scratch ("preset-states");
    const auto written = scratch.runShell (testsupport::shellQuoted (TAVONE_PRESETS_PROGRAM) + " --states .");
    ASSERT_EQ (written.exitCode, 0) << written.err;
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), static_cast<int> (std::size (tavone::presets::factoryPresets)));

    for (const auto& preset : tavone::presets::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock data;
        ASSERT_TRUE (scratch.file (juce::String (preset.name) + ".state").loadFileAsData (data));

        TavoneBassAudioProcessor processor;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.5f);
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

        for (size_t i = 0; i < tavone::presets::parameterOrder.size(); ++i)
            EXPECT_EQ (processor.parameters.getRawParameterValue (tavone::presets::parameterOrder[i])->load(), preset.values[i])
                << tavone::presets::parameterOrder[i];
    }
}
