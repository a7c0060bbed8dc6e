#pragma once

#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The standalone program's Options menu: the framework's own entries, then the presets: the factory presets (each
// with what it is for) and the player's own, the one in use ticked, and "Save as preset...".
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
    static constexpr int firstPresetItem = 101;   // then one ID for each preset, in the order given

    static juce::PopupMenu create (const std::vector<Preset>& presets, const juce::File& presetInUse);

    // The index in `presets` of the preset an item stands for, or -1.
    static int presetIndexOf (int itemId, const std::vector<Preset>& presets) noexcept;
};

// The preset last loaded or saved, in use while the controls stand where it put them: it stays ticked until a
// control moves.
class PresetInUse
{
public:
    void remember (const juce::File& file, std::vector<float> controlValues)
    {
        preset = file;
        values = std::move (controlValues);
    }

    juce::File fileFor (const std::vector<float>& controlValuesNow) const { return controlValuesNow == values ? preset : juce::File(); }

private:
    juce::File preset;
    std::vector<float> values;
};
} // namespace tavone::standalone
