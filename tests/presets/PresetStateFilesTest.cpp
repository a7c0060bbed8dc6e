#include "../../Source/presets/FactoryPresets.h"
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

// A folder that is not a built LV2 bundle is refused with what it lacks, and left as it was.
TEST (PresetStateFiles, TheLv2CompletionRefusesAFolderThatIsNoBundle)
{
    const testsupport::ScratchFolder scratch ("preset-states");
    scratch.file ("empty").createDirectory();
    scratch.file ("half").createDirectory();
    scratch.file ("half/manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");

    for (const auto& [folder, lacking] : { std::pair { "empty", "manifest.ttl" }, std::pair { "half", "dsp.ttl" } })
    {
        const auto result = scratch.runShell (testsupport::shellQuoted (TAVONE_PRESETS_PROGRAM) + " --lv2 " + folder);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (result.err.trimEnd(), "tavone-presets: " + scratch.file (folder).getFullPathName()
                                             + " is not a built LV2 bundle of the plug-in: it has no " + lacking);
    }
    EXPECT_EQ (scratch.file ("empty").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (scratch.file ("half").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Asked for help, the tool answers on standard output and succeeds; a command line it does not understand gets the
// same usage as an error. A missing output folder is made. A run that cannot write every file writes none: one of
// the ten names taken by a folder leaves the other nine unwritten.
TEST (PresetStateFiles, TheToolsHelpAndAllOrNothing)
{
    const testsupport::ScratchFolder scratch ("preset-states");
    const auto tool = testsupport::shellQuoted (TAVONE_PRESETS_PROGRAM);
    for (const char* help : { "--help", "-h" })
    {
        const auto asked = scratch.runShell (tool + " " + help);
        EXPECT_EQ (asked.exitCode, 0);
        EXPECT_TRUE (asked.out.startsWith ("usage: tavone-presets ")) << asked.out;
        EXPECT_EQ (asked.err, "");
    }
    const auto wrong = scratch.runShell (tool + " --wobble");
    EXPECT_EQ (wrong.exitCode, 1);
    EXPECT_TRUE (wrong.err.startsWith ("tavone-presets: usage: tavone-presets ")) << wrong.err;

    // A folder that is not there yet is made, with its parents.
    const auto made = scratch.runShell (tool + " --states new/folder");
    EXPECT_EQ (made.exitCode, 0) << made.err;
    EXPECT_EQ (scratch.file ("new/folder").getNumberOfChildFiles (juce::File::findFiles), static_cast<int> (std::size (tavone::presets::factoryPresets)));
    scratch.file ("new").deleteRecursively();

    const auto last = juce::String (std::end (tavone::presets::factoryPresets)[-1].name) + ".state";
    scratch.file (last).createDirectory();
    const auto refused = scratch.runShell (tool + " --states .");
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.err.trimEnd(), "tavone-presets: cannot write " + scratch.file (last).getFullPathName() + ": it is a directory");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
