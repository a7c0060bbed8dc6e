#include "standalone/PresetLibrary.h"

#include "../../Source/presets/FactoryPresets.h"
#include "../support/ScratchFolder.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

using tavone::standalone::Preset;
using tavone::standalone::PresetLibrary;

namespace
{
// The processor's saved state with a factory preset's values.
juce::MemoryBlock stateOfFactoryPreset (const char* name)
{
    TavoneBassAudioProcessor processor;
    tavone::presets::applyFactoryPreset (processor, *tavone::presets::findFactoryPreset (name));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

std::array<float, 12> valuesOf (TavoneBassAudioProcessor& processor)
{
    std::array<float, 12> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.parameters.getRawParameterValue (tavone::presets::parameterOrder[i])->load();
    return values;
}

// Folders as an installation and a player leave them: factory presets installed in two places (the first
// holds the newer "Slap Pop"), the player's own, and files that are no presets.
struct Folders : testsupport::ScratchFolder
{
    Folders() : ScratchFolder ("tavone-presets")
    {
        for (const char* name : { "installed", "user-factory", "mine" })
            file (name).createDirectory();
        write ("installed/Slap Pop.state", stateOfFactoryPreset ("Slap Pop"));
        write ("installed/Clean DI Glue.state", stateOfFactoryPreset ("Clean DI Glue"));
        write ("user-factory/Slap Pop.state", stateOfFactoryPreset ("Dub Low End"));
        write ("user-factory/Dub Low End.state", stateOfFactoryPreset ("Dub Low End"));
        write ("mine/Zebra.state", stateOfFactoryPreset ("Pick Attack"));
        write ("mine/Abbey.state", stateOfFactoryPreset ("Hard Rock Roar"));
        // A preset of a factory preset's name, kept from an earlier version, stays the player's; a hidden file, whose
        // name the program would not give a preset, is left out.
        write ("mine/Clean DI Glue.state", stateOfFactoryPreset ("Pick Attack"));
        write ("mine/.Hidden.state", stateOfFactoryPreset ("Pick Attack"));
        file ("mine/damaged.state").replaceWithText ("VC2!\x05");
        file ("mine/foreign.state").replaceWithText ("<Settings/>");
        file ("mine/notes.txt").replaceWithText ("Abbey: the Sunday sound");
    }

    void write (const char* name, const juce::MemoryBlock& data) const { ASSERT_TRUE (file (name).replaceWithData (data.getData(), data.getSize())); }

    PresetLibrary library() const { return { { file ("installed"), file ("missing"), file ("user-factory") }, file ("mine") }; }
};
} // namespace

// The menu's entries: factory presets in the factory's order, each name once (from the first folder that has it),
// with what it is for; then the player's by name; damaged, foreign and hidden files and other files left out.
TEST (PresetLibrary, ListsTheFactoryPresetsThenThePlayersAndLeavesOutWhatIsNoPreset)
{
    const Folders folders;
    const auto presets = folders.library().presets();

    std::vector<std::tuple<juce::String, bool, juce::File>> listed;
    for (const auto& preset : presets)
        listed.emplace_back (preset.name, preset.factory, preset.file);
    const decltype (listed) expected { { "Clean DI Glue", true, folders.file ("installed/Clean DI Glue.state") },
                                       { "Slap Pop", true, folders.file ("installed/Slap Pop.state") },
                                       { "Dub Low End", true, folders.file ("user-factory/Dub Low End.state") },
                                       { "Abbey", false, folders.file ("mine/Abbey.state") },
                                       { "Clean DI Glue", false, folders.file ("mine/Clean DI Glue.state") },
                                       { "Zebra", false, folders.file ("mine/Zebra.state") } };
    EXPECT_EQ (listed, expected);
    EXPECT_EQ (presets[1].description, juce::String (tavone::presets::findFactoryPreset ("Slap Pop")->description));
    EXPECT_TRUE (presets[3].description.isEmpty());
}

// Choosing a preset loads its file as "Load a saved state..." does: all twelve values, whatever came before.
TEST (PresetLibrary, APresetLoadsItsTwelveValues)
{
    const Folders folders;
    for (const auto& preset : folders.library().presets())
    {
        TavoneBassAudioProcessor processor, expected;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.7f);
        const auto state = PresetLibrary::stateOf (preset);
        ASSERT_FALSE (state.isEmpty()) << preset.name;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        expected.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (valuesOf (processor), valuesOf (expected)) << preset.name;
    }

    TavoneBassAudioProcessor processor;
    const auto state = PresetLibrary::stateOf (folders.library().presets()[1]);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (valuesOf (processor), tavone::presets::findFactoryPreset ("Slap Pop")->values);

    // A file that was a preset when the menu was made and is damaged when chosen gives nothing to load.
    folders.file ("mine/Zebra.state").replaceWithText ("gone");
    EXPECT_TRUE (PresetLibrary::stateOf ({ "Zebra", {}, folders.file ("mine/Zebra.state"), false }).isEmpty());
}

// "Save as preset..." writes the state into the player's folder (made when missing), whole, and it loads back to
// the same values; saving again under the name replaces it.
TEST (PresetLibrary, SavingWritesAFileThatLoadsBackTheSameValues)
{
    const Folders folders;
    const PresetLibrary library ({ folders.file ("installed") }, folders.file ("new/player/folder"));
    TavoneBassAudioProcessor processor;
    tavone::presets::applyFactoryPreset (processor, *tavone::presets::findFactoryPreset ("Moderno Growl"));
    processor.parameters.getParameter ("LOW")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    ASSERT_EQ (library.problemWithName ("Sunday Growl"), "");
    EXPECT_EQ (library.save ("Sunday Growl", state), "");
    const auto file = folders.file ("new/player/folder/Sunday Growl.state");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (library.playerFileFor ("Sunday Growl"), file);

    const auto own = library.presets().back();
    EXPECT_EQ (own.name, "Sunday Growl");
    EXPECT_FALSE (own.factory);
    TavoneBassAudioProcessor restored;
    const auto saved = PresetLibrary::stateOf (own);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (valuesOf (restored), valuesOf (processor));

    juce::MemoryBlock other = stateOfFactoryPreset ("Parallel Smash");
    EXPECT_EQ (library.save ("Sunday Growl", other), "");
    juce::MemoryBlock replaced;
    ASSERT_TRUE (file.loadFileAsData (replaced));
    EXPECT_TRUE (replaced == other);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Names that cannot be file names, or that are a factory preset's, are refused with a line that says why.
TEST (PresetLibrary, NamesThatCannotBeAPlayersPresetAreRefused)
{
    const Folders folders;
    const auto library = folders.library();
    const std::pair<juce::String, const char*> refused[] {
        { "", "A preset needs a name." },
        { "   ", "A preset needs a name." },
        { " Growl", "cannot begin or end with a space" },
        { "Bass/Growl", "\"Bass/Growl\" cannot be a file's name: leave out slashes, control characters and a leading dot." },
        { "Bass\\Growl", "cannot be a file's name" },
        { ".hidden", "cannot be a file's name" },
        { "..", "cannot be a file's name" },
        { "Tab\tName", "cannot be a file's name" },
        { juce::String::repeatedString ("x", 101), "at most 100 bytes" },
        { "Slap Pop", "\"Slap Pop\" is a factory preset: choose another name." },
        { "slap pop", "is a factory preset" },
    };
    for (const auto& [name, why] : refused)
        EXPECT_TRUE (library.problemWithName (name).contains (why)) << "'" << name << "': " << library.problemWithName (name);
    for (const auto& name : { juce::String ("Sunday Growl"), juce::String ("Growl #2 (live)"), juce::String ("Zebra"),
                              juce::String::fromUTF8 ("\xc3\x9c" "n" "\xc3\xaf" "c" "\xc3\xb8" "d" "\xc3\xa9" " bass") })
        EXPECT_EQ (library.problemWithName (name), "") << name;
}

// A preset is a sound: loading one leaves the footswitch where it was, as on a pedalboard, whatever the file says;
// saving one while the pedal is bypassed stores it with the pedal on.
TEST (PresetLibrary, PresetsLeaveTheFootswitchAlone)
{
    const Folders folders;
    const PresetLibrary library ({ folders.file ("installed") }, folders.file ("mine"));
    const auto bypassed = [] (TavoneBassAudioProcessor& p) { return p.parameters.getRawParameterValue (ParamIDs::bypass)->load() > 0.5f; };

    TavoneBassAudioProcessor processor;
    tavone::presets::applyFactoryPreset (processor, *tavone::presets::findFactoryPreset ("Moderno Growl"));
    processor.parameters.getParameter (ParamIDs::bypass)->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_EQ (library.save ("Bypassed Growl", state), "");
    const Preset saved { "Bypassed Growl", {}, folders.file ("mine/Bypassed Growl.state"), false };
    TavoneBassAudioProcessor fresh;
    const auto block = PresetLibrary::stateOf (saved);
    fresh.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FALSE (bypassed (fresh)) << "the preset was saved bypassed";
    EXPECT_EQ (fresh.parameters.getRawParameterValue (ParamIDs::satType)->load(), 1.0f);

    // Bypassed, a preset comes in bypassed; playing, a preset saved bypassed by another program comes in playing.
    for (const bool before : { true, false })
    {
        TavoneBassAudioProcessor player;
        player.parameters.getParameter (ParamIDs::bypass)->setValueNotifyingHost (before ? 1.0f : 0.0f);
        ASSERT_TRUE (PresetLibrary::load (player, library.presets()[1]));
        EXPECT_EQ (bypassed (player), before);
        EXPECT_EQ (valuesOf (player)[0], tavone::presets::findFactoryPreset ("Slap Pop")->values[0]);
    }
    folders.write ("mine/Stored Bypassed.state", state);
    TavoneBassAudioProcessor playing;
    ASSERT_TRUE (PresetLibrary::load (playing, { "Stored Bypassed", {}, folders.file ("mine/Stored Bypassed.state"), false }));
    EXPECT_FALSE (bypassed (playing));
    EXPECT_FALSE (PresetLibrary::load (playing, { "Gone", {}, folders.file ("mine/gone.state"), false }));
}

// The player's presets are renamed and deleted from the program: a new name follows the rules of a new preset's
// and may not take another preset's; a change of case alone is a rename too.
TEST (PresetLibrary, ThePlayersPresetsAreRenamedAndDeleted)
{
    const Folders folders;
    const auto library = folders.library();
    const auto find = [&] (const char* name)
    {
        for (const auto& preset : library.presets())
            if (! preset.factory && preset.name == name)
                return preset;
        return Preset {};
    };
    const auto before = contentsOf (folders.file ("mine/Zebra.state"));

    EXPECT_EQ (library.rename (find ("Zebra"), "Abbey"), "You have a preset called \"Abbey\" already: choose another name.");
    EXPECT_EQ (library.rename (find ("Zebra"), "Slap Pop"), "\"Slap Pop\" is a factory preset: choose another name.");
    EXPECT_EQ (library.rename (find ("Zebra"), ".zebra"), "\".zebra\" cannot be a file's name: leave out slashes, control characters and a leading dot.");
    EXPECT_TRUE (folders.file ("mine/Zebra.state").existsAsFile());

    EXPECT_EQ (library.rename (find ("Zebra"), "Zebra Crossing"), "");
    EXPECT_FALSE (folders.file ("mine/Zebra.state").exists());
    EXPECT_TRUE (contentsOf (folders.file ("mine/Zebra Crossing.state")) == before);
    EXPECT_EQ (library.rename (find ("Zebra Crossing"), "zebra crossing"), "");
    EXPECT_TRUE (contentsOf (folders.file ("mine/zebra crossing.state")) == before);

    EXPECT_EQ (library.remove (find ("Abbey")), "");
    EXPECT_FALSE (folders.file ("mine/Abbey.state").exists());
    juce::StringArray own;
    for (const auto& preset : library.presets())
        if (! preset.factory)
            own.add (preset.name);
    EXPECT_EQ (own, juce::StringArray ({ "Clean DI Glue", "zebra crossing" }));
}
