/*
 * Finds, loads and writes preset files, each holding a saved processor state. presets() scans the
 * folders on each call, so a Preset is a snapshot, and stateOf checks the file again before load
 * passes it to the processor. save, rename and remove return an empty string for success and a
 * line for the player otherwise. Names are judged in two steps: problemAsFileName filters the
 * player's files when listing, and problemWithName also refuses factory names when saving or
 * renaming.
 */
#include "PresetLibrary.h"

#include "../Parameters.h"
#include "../StateBlock.h"
#include "../files/OutputFiles.h"
#include "../presets/FactoryPresets.h"

namespace tavone::standalone
{
namespace
{
constexpr const char* folderName = "wyv-tavone-bass";
constexpr int longestName = 100;

// Whether `data` is a saved state of the plug-in: a state block whose XML has the parameters' root.
bool isSavedState (const juce::MemoryBlock& data)
{
    const auto xml = stateblock::xmlOf (data.getData(), static_cast<int> (data.getSize()));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("Parameters");
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + PresetLibrary::fileExtension);
    // The order in which a folder scan returns files is not defined; presets() relies on this sort
    // for its order by name.
    files.sort();
    return files;
}

juce::File dataHome()
{
    // An unset, empty or relative value falls back to the default, where juce::File expands the
    // tilde to the home folder.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    return juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.local/share");
}

// The parameter of the footswitch, if the processor has one.
juce::AudioProcessorParameter* footswitchOf (juce::AudioProcessor& processor)
{
    // The ID is not part of the base parameter class, so parameters without one are skipped by the
    // cast.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == ParamIDs::bypass)
            return parameter;
    return nullptr;
}

// A saved state with the footswitch on (the pedal playing): the same block when it holds no footswitch.
juce::MemoryBlock withFootswitchOn (const juce::MemoryBlock& state)
{
    // Works on a parsed copy, so the caller's block is untouched. Data that yields no XML is
    // returned as it came.
    auto xml = stateblock::xmlOf (state.getData(), static_cast<int> (state.getSize()));
    if (xml == nullptr)
        return state;
    for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == ParamIDs::bypass)
            parameter->setAttribute ("value", ParamRanges::restingValue);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The position in the factory table, used as a sort key: "Slap Pop" gives 3. An unknown name gives
// the table's size, 10, and so sorts behind the known ones.
int factoryOrder (const juce::String& name)
{
    for (size_t i = 0; i < std::size (presets::factoryPresets); ++i)
        if (name == presets::factoryPresets[i].name)
            return static_cast<int> (i);
    return static_cast<int> (std::size (presets::factoryPresets));
}
} // namespace

PresetLibrary::PresetLibrary (juce::Array<juce::File> factory, juce::File player)
    : factoryFolders (std::move (factory)), playerFolder (std::move (player))
{
}

PresetLibrary PresetLibrary::forThisUser()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // A program at /opt/tavone/bin/program looks in /opt/tavone/share. This folder comes first
    // because presets() lets the earlier folder win when two hold the same name.
    juce::StringArray shared { program.getParentDirectory().getSiblingFile ("share").getFullPathName() };
    shared.addTokens (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ":", "");

    juce::Array<juce::File> factory;
    for (const auto& folder : shared)
        if (juce::File::isAbsolutePath (folder))
            factory.addIfNotAlreadyThere (juce::File (folder).getChildFile (folderName).getChildFile ("presets"));
    factory.add (dataHome().getChildFile (folderName).getChildFile ("factory-presets"));
    return { factory, dataHome().getChildFile (folderName).getChildFile ("presets") };
}

std::vector<Preset> PresetLibrary::presets() const
{
    std::vector<Preset> factory, own;
    juce::StringArray factoryNames;
    for (const auto& folder : factoryFolders)
        for (const auto& file : presetFilesIn (folder))
        {
            juce::MemoryBlock data;
            const auto name = file.getFileNameWithoutExtension();
            // A name is recorded only after its file has passed these checks, so a damaged file
            // does not block a good one of the same name in a later folder.
            if (factoryNames.contains (name) || ! file.loadFileAsData (data) || ! isSavedState (data))
                continue;
            // A file the table does not know is still listed as a factory preset, with an empty
            // description.
            const auto* known = presets::findFactoryPreset (name.toStdString());
            factory.push_back ({ name, known != nullptr ? juce::String (known->description) : juce::String(), file, true });
            factoryNames.add (name);
        }
    // Unknown names all compare equal, so the stable sort leaves them in scan order: by folder,
    // then by name.
    std::stable_sort (factory.begin(), factory.end(), [] (const Preset& a, const Preset& b) { return factoryOrder (a.name) < factoryOrder (b.name); });

    for (const auto& file : presetFilesIn (playerFolder))
    {
        juce::MemoryBlock data;
        // Uses the rules without the factory names, so a player's file that shares one stays
        // listed and can be renamed.
        if (problemAsFileName (file.getFileNameWithoutExtension()).isEmpty() && file.loadFileAsData (data) && isSavedState (data))
            own.push_back ({ file.getFileNameWithoutExtension(), {}, file, false });
    }

    factory.insert (factory.end(), own.begin(), own.end());
    return factory;
}

juce::MemoryBlock PresetLibrary::stateOf (const Preset& preset)
{
    juce::MemoryBlock data;
    if (! preset.file.loadFileAsData (data) || ! isSavedState (data))
        return {};
    return data;
}

bool PresetLibrary::load (juce::AudioProcessor& processor, const Preset& preset)
{
    const auto state = stateOf (preset);
    if (state.isEmpty())
        return false;
    auto* footswitch = footswitchOf (processor);
    // Must be read before setStateInformation, which may overwrite it. It is written back only if
    // it changed, sparing the host a needless notification.
    const auto footswitchBefore = footswitch != nullptr ? footswitch->getValue() : 0.0f;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    if (footswitch != nullptr && ! juce::approximatelyEqual (footswitch->getValue(), footswitchBefore))
        footswitch->setValueNotifyingHost (footswitchBefore);
    return true;
}

juce::String PresetLibrary::problemWithName (const juce::String& name) const
{
    if (const auto problem = problemAsFileName (name); problem.isNotEmpty())
        return problem;
    if (presets::findFactoryPreset (name.toStdString()) != nullptr)
        return "\"" + name + "\" is a factory preset: choose another name.";
    return {};
}

juce::String PresetLibrary::problemAsFileName (const juce::String& name)
{
    // The empty check comes before the comparison, so a name of spaces alone is reported as
    // missing.
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "A preset needs a name.";
    if (trimmed != name)
        return "A preset's name cannot begin or end with a space.";
    const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || c == 0x7f; };
    bool control = false;
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        control = control || isControl (*c);
    if (name.startsWithChar ('.') || name.containsAnyOf ("/\\") || control)
        return "\"" + name + "\" cannot be a file's name: leave out slashes, control characters and a leading dot.";
    // Counts bytes, not characters, and leaves out the extension: 60 letters of two bytes each
    // make 120 and are refused.
    if (name.getNumBytesAsUTF8() > longestName)
        return "A preset's name can be at most " + juce::String (longestName) + " bytes long.";
    return {};
}

juce::File PresetLibrary::playerFileFor (const juce::String& name) const
{
    // getChildFile resolves slashes and leading dots as a path, so the name must have passed the
    // name rules to stay inside playerFolder.
    return playerFolder.getChildFile (name + fileExtension);
}

juce::String PresetLibrary::save (const juce::String& name, const juce::MemoryBlock& state) const
{
    // The assertion acts in debug builds only, so callers must check the name first. Nothing here
    // asks before an existing preset of that name is replaced; that too is for the caller.
    jassert (problemWithName (name).isEmpty());
    // Succeeds when the folder already exists.
    if (! playerFolder.createDirectory())
        return "Cannot make the folder " + playerFolder.getFullPathName() + ".";

    const auto file = playerFileFor (name);
    const auto preset = withFootswitchOn (state);
    if (const auto why = files::whyNotWritable (file); why.isNotEmpty())
        return "Cannot write " + file.getFullPathName() + ": " + why + ".";
    if (const auto written = files::replaceWhole (file, [&preset] (juce::OutputStream& out) { return out.write (preset.getData(), preset.getSize()); });
        written.failed())
        return "Cannot write " + file.getFullPathName() + ": " + written.getErrorMessage() + ".";
    return {};
}

juce::String PresetLibrary::rename (const Preset& preset, const juce::String& newName) const
{
    jassert (! preset.factory);
    if (const auto problem = problemWithName (newName); problem.isNotEmpty())
        return problem;
    const auto target = playerFileFor (newName);
    // A name that differs only in case is the same preset renamed, not another one.
    if (target.exists() && ! target.getFileName().equalsIgnoreCase (preset.file.getFileName()))
        return "You have a preset called \"" + newName + "\" already: choose another name.";
    // The Preset passed in still refers to the old file afterwards; callers need the new path from
    // playerFileFor or a new listing.
    if (! preset.file.moveFileTo (target))
        return "Cannot rename " + preset.file.getFullPathName() + ".";
    return {};
}

juce::String PresetLibrary::remove (const Preset& preset) const
{
    jassert (! preset.factory);
    // deleteFile also succeeds when the file is already gone, so removing a preset twice is no
    // error.
    if (! preset.file.deleteFile())
        return "Cannot delete " + preset.file.getFullPathName() + ".";
    return {};
}
} // namespace tavone::standalone
