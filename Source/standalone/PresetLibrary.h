#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The presets the standalone program offers: the factory presets as installed state files, and the player's own
// beside them. A preset file is the processor's saved state, as "Save current state..." writes it; a file that is
// not one (damaged, or another program's), or whose name the program would not give a preset, is left out. A
// preset is a sound: loading one leaves the footswitch as it is, as on a pedalboard, and saving one stores it with
// the pedal on.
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
    // Loads the preset into `processor` as "Load a saved state..." loads a file, the footswitch left as it was;
    // false when the file is no longer a preset.
    static bool load (juce::AudioProcessor& processor, const Preset& preset);

    // Why `name` cannot be a preset of the player's (one line for the player), or nothing when it can: not empty,
    // no space at either end, no slash, control character or leading dot, at most 100 bytes in UTF-8, and no
    // factory preset's name.
    juce::String problemWithName (const juce::String& name) const;
    // Where a preset of the player's with this name is kept.
    juce::File playerFileFor (const juce::String& name) const;
    // Writes `state` as the player's preset `name` (whose name has no problem), with the footswitch on, whole or
    // not at all; the reason when it could not.
    juce::String save (const juce::String& name, const juce::MemoryBlock& state) const;
    // Gives a preset of the player's another name (which must have no problem and be no other preset's); the reason
    // when it could not.
    juce::String rename (const Preset& preset, const juce::String& newName) const;
    // Deletes a preset of the player's; the reason when it could not.
    juce::String remove (const Preset& preset) const;

    const juce::Array<juce::File> factoryFolders;
    const juce::File playerFolder;

private:
    // The same rules but the factory presets' names, which a player's file kept from an earlier version may have.
    static juce::String problemAsFileName (const juce::String& name);
};
} // namespace tavone::standalone
