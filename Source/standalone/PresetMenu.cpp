#include "PresetMenu.h"

namespace tavone::standalone
{
juce::PopupMenu OptionsMenu::create (const std::vector<Preset>& presets, const juce::File& presetInUse)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    juce::PopupMenu factory, own;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        juce::PopupMenu::Item item (preset.name);
        item.itemID = firstPresetItem + static_cast<int> (i);
        item.isTicked = presetInUse != juce::File() && preset.file == presetInUse;
        item.shortcutKeyDescription = preset.description;   // drawn beside the name, where the menu has room
        (preset.factory ? factory : own).addItem (item);
    }

    menu.addSectionHeader (TRANS ("Presets"));
    menu.addSubMenu (TRANS ("Factory presets"), factory, factory.getNumItems() > 0);
    menu.addSubMenu (TRANS ("My presets"), own, own.getNumItems() > 0);
    menu.addItem (savePresetItem, TRANS ("Save as preset..."));
    return menu;
}

int OptionsMenu::presetIndexOf (int itemId, const std::vector<Preset>& presets) noexcept
{
    const int index = itemId - firstPresetItem;
    return index >= 0 && index < static_cast<int> (presets.size()) ? index : -1;
}
} // namespace tavone::standalone
