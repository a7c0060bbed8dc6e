/*
 * Builds the Options menu from a list of presets, turns a chosen item's ID back into an action and
 * an index, and keeps the preset in use in the settings. The IDs carry only positions, so create
 * and choiceOf must be given the same list in the same order. PresetInUse stores its file path and
 * control values as two text settings and reads them back.
 */
#include "PresetMenu.h"

#include <cstring>

namespace tavone::standalone
{
juce::PopupMenu OptionsMenu::create (const std::vector<Preset>& presets, const juce::File& presetInUse)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    juce::PopupMenu factory, own, rename, remove;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        const auto index = static_cast<int> (i);
        juce::PopupMenu::Item item (preset.name);
        // Index 2 becomes 102 to load, 1102 to rename and 2102 to delete. The bases lie 1000
        // apart, so the ranges stay separate for up to 1000 presets.
        item.itemID = firstPresetItem + index;
        item.isTicked = presetInUse != juce::File() && preset.file == presetInUse;
        item.shortcutKeyDescription = preset.description;   // drawn beside the name, where the menu has room
        (preset.factory ? factory : own).addItem (item);
        if (! preset.factory)
        {
            rename.addItem (firstRenameItem + index, preset.name + "...");
            remove.addItem (firstDeleteItem + index, preset.name + "...");
        }
    }

    menu.addSectionHeader (TRANS ("Presets"));
    // addSubMenu takes the menu by value, so the submenus must be filled before this point. Empty
    // ones are shown disabled.
    menu.addSubMenu (TRANS ("Factory presets"), factory, factory.getNumItems() > 0);
    menu.addSubMenu (TRANS ("My presets"), own, own.getNumItems() > 0);
    menu.addItem (savePresetItem, TRANS ("Save as preset..."));
    menu.addSubMenu (TRANS ("Rename my preset"), rename, rename.getNumItems() > 0);
    menu.addSubMenu (TRANS ("Delete my preset"), remove, remove.getNumItems() > 0);
    return menu;
}

namespace
{
constexpr const char* fileKey = "presetInUse";
constexpr const char* valuesKey = "presetInUseValues";

// Copies the bytes, as reading a float through an integer pointer is undefined. 1.0f gives
// 3f800000 in hex.
juce::uint32 bitsOf (float value)
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float valueOf (juce::uint32 bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

void PresetInUse::save (juce::PropertySet& settings) const
{
    juce::StringArray bits;
    // fileFor compares values exactly, so they are stored as bit patterns; rounded decimal text
    // could lose the match after a restart.
    for (const float value : values)
        bits.add (juce::String::toHexString (static_cast<juce::int64> (bitsOf (value))));
    settings.setValue (fileKey, preset.getFullPathName());
    settings.setValue (valuesKey, bits.joinIntoString (" "));
}

void PresetInUse::restore (const juce::PropertySet& settings)
{
    const auto path = settings.getValue (fileKey);
    std::vector<float> restored;
    for (const auto& word : juce::StringArray::fromTokens (settings.getValue (valuesKey), " ", ""))
        restored.push_back (valueOf (static_cast<juce::uint32> (word.getHexValue64())));
    // A path that is empty, relative or no longer an existing file clears both the preset and its
    // values.
    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        remember (juce::File (path), std::move (restored));
    else
        forget();
}

OptionsMenu::Choice OptionsMenu::choiceOf (int itemId, const std::vector<Preset>& presets) noexcept
{
    const auto count = static_cast<int> (presets.size());
    // Tries each range in turn. With 12 presets, ID 1103 is 1002 past the load base and out of
    // range, then 2 past the rename base, so it renames index 2 unless that is a factory preset.
    // ID 0, from a dismissed menu, matches no range.
    for (const auto& [first, action] : { std::pair { firstPresetItem, Action::load }, std::pair { firstRenameItem, Action::rename },
                                         std::pair { firstDeleteItem, Action::remove } })
        if (const int index = itemId - first; index >= 0 && index < count
            && (action == Action::load || ! presets[static_cast<size_t> (index)].factory))
            return { action, index };
    return {};
}
} // namespace tavone::standalone
