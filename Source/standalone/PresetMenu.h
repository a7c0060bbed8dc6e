#pragma once

#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The standalone program's Options menu: the framework's own entries, then the presets: the factory presets (each
// with what it is for) and the player's own, the one in use ticked, "Save as preset...", and the player's own
// again to rename or delete.
namespace tavone::standalone
{
struct OptionsMenu
{
    // The framework's entries keep the IDs its window answers to.
    enum FrameworkItem
    {
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };
    static constexpr int savePresetItem = 100;
    // Then one ID for each preset, at its index in the order given, to load, rename or delete it.
    static constexpr int firstPresetItem = 101, firstRenameItem = 1101, firstDeleteItem = 2101;

    static juce::PopupMenu create (const std::vector<Preset>& presets, const juce::File& presetInUse);

    enum class Action
    {
        none,
        load,
        rename,
        remove
    };
    struct Choice
    {
        Action action = Action::none;
        int index = -1;   // in `presets`
    };
    // What an item asks to do with which preset; none for other items.
    static Choice choiceOf (int itemId, const std::vector<Preset>& presets) noexcept;
};

// The preset last loaded or saved, in use while the controls stand where it put them: it stays ticked until a
// control moves. The program keeps it in its settings, so that it is still the one in use after a restart.
class PresetInUse
{
public:
    void remember (const juce::File& file, std::vector<float> controlValues)
    {
        preset = file;
        values = std::move (controlValues);
    }

    void forget() { remember ({}, {}); }
    // The same preset under another name.
    void renamed (const juce::File& file) { preset = file; }

    juce::File fileFor (const std::vector<float>& controlValuesNow) const { return controlValuesNow == values ? preset : juce::File(); }
    // The preset last loaded or saved, whether or not a control has moved since.
    juce::File file() const { return preset; }

    // As the program's settings keep it: the file, and the controls' values as it left them, bit for bit.
    void save (juce::PropertySet& settings) const;
    void restore (const juce::PropertySet& settings);

private:
    juce::File preset;
    std::vector<float> values;
};
} // namespace tavone::standalone
