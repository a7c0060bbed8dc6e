#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The presets the standalone program offers: the factory presets as installed state files, and the player's own
// beside them. A preset file is the processor's saved state, as "Save current state..." writes it; a file that is
// not one (damaged, or another program's) is left out.
namespace tavone::standalone
{
struct Preset
{
    juce::String name;          // the file's name without ".state"
    juce::String description;   // what a factory preset is for; empty for the player's own
    juce::File file;
    bool factory = false;
};

class PresetLibrary
{
public:
    static constexpr const char* fileExtension = ".state";

    // Factory presets come from the first of `factoryFolders` that holds a preset of a name; the player's are in
    // `playerFolder`, made when the first is saved.
    PresetLibrary (juce::Array<juce::File> factoryFolders, juce::File playerFolder);

    // The folders of this user and installation: the factory presets beside the program (<prefix>/share), in the
    // system's data folders (${XDG_DATA_DIRS:-/usr/local/share:/usr/share}) and where scripts/run puts them
    // (${XDG_DATA_HOME:-~/.local/share}/wyv-tavone-bass/factory-presets), each under wyv-tavone-bass/presets; the
    // player's in ${XDG_DATA_HOME:-~/.local/share}/wyv-tavone-bass/presets.
    static PresetLibrary forThisUser();

    // The factory presets in the order the factory lists them (others by name), then the player's by name.
    std::vector<Preset> presets() const;

    // The saved state a preset file holds; empty when the file is no longer one.
    static juce::MemoryBlock stateOf (const Preset& preset);

    // Why `name` cannot be a preset of the player's (one line for the player), or nothing when it can.
    juce::String problemWithName (const juce::String& name) const;
    // Where a preset of the player's with this name is kept.
    juce::File playerFileFor (const juce::String& name) const;
    // Writes `state` as the player's preset `name` (whose name has no problem), whole or not at all; the reason
    // when it could not.
    juce::String save (const juce::String& name, const juce::MemoryBlock& state) const;

    const juce::Array<juce::File> factoryFolders;
    const juce::File playerFolder;
};
} // namespace tavone::standalone
