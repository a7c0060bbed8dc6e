/*
 * Checks the Options menu without choosing from it by hand: the entries it is built with, the way
 * an entry's ID leads back to an action and a preset, and when a preset counts as in use. The
 * first test flattens the menu into lines of text and then feeds IDs to choiceOf, so both halves
 * depend on the same numbering by position in the preset list. The last test opens the menus on a
 * real display, one after the other, and saves a picture of each.
 */
#include "standalone/PresetMenu.h"

#include "../../Source/presets/FactoryPresets.h"
#include "../support/XDisplay.h"

#include <gtest/gtest.h>

#include <set>

using tavone::standalone::OptionsMenu;
using tavone::standalone::Preset;

namespace
{
// Order matters: a preset's position gives its IDs, so these three are 0, 1 and 2 in the tests
// below. The files need not exist, since the paths serve only to tell which preset is in use.
const std::vector<Preset> presets { { "Clean DI Glue", "A transparent DI.", juce::File ("/f/Clean DI Glue.state"), true },
                                    { "Slap Pop", "Scooped mids, deep lows and bright pops.", juce::File ("/f/Slap Pop.state"), true },
                                    { "Sunday Growl", {}, juce::File ("/m/Sunday Growl.state"), false } };

// A menu's entries, one line each: its ID or kind, its text, and its marks.
juce::StringArray entriesOf (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator stays on one level unless told otherwise, so submenus are reached by the
    // recursion at the end of the loop.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The kinds are tested in this order because only a plain entry's ID is worth showing:
        // separators, headers and submenus are listed by a mark instead. A plain entry with ID 100
        // becomes "100 Save as preset...".
        juce::String line = item.isSeparator ? "----" : item.isSectionHeader ? "# " + item.text
                          : item.subMenu != nullptr ? "> " + item.text : juce::String (item.itemID) + " " + item.text;
        // A factory preset's description appears in this field, which gives "101 Clean DI Glue (A
        // transparent DI.)".
        if (item.shortcutKeyDescription.isNotEmpty())
            line << " (" << item.shortcutKeyDescription << ")";
        if (item.isTicked)
            line << " [ticked]";
        if (! item.isEnabled)
            line << " [disabled]";
        lines.add (line);
        // Each level of nesting adds four spaces, since the lines of an inner call are indented
        // again by its caller.
        if (item.subMenu != nullptr)
            for (const auto& entry : entriesOf (*item.subMenu))
                lines.add ("    " + entry);
    }
    return lines;
}
} // namespace

// The framework's four entries with their own IDs (its window answers to them), then the presets: the factory's
// with what each is for, the player's, the one in use ticked, "Save as preset...", and the player's again to rename
// or delete (a factory preset is neither).
TEST (OptionsMenu, HoldsTheFrameworksEntriesThenThePresets)
{
    // Sunday Growl, at position 2, has three IDs: 101 + 2 = 103 to load, 1103 to rename and 2103
    // to delete. It is ticked because its file equals the one passed to create.
    const juce::StringArray expected { "1 Audio Settings...", "----", "2 Save current state...", "3 Load a saved state...", "----",
                                       "4 Reset to default state", "# Presets", "> Factory presets",
                                       "    101 Clean DI Glue (A transparent DI.)",
                                       "    102 Slap Pop (Scooped mids, deep lows and bright pops.)", "> My presets",
                                       "    103 Sunday Growl [ticked]", "100 Save as preset...", "> Rename my preset",
                                       "    1103 Sunday Growl...", "> Delete my preset", "    2103 Sunday Growl..." };
    EXPECT_EQ (entriesOf (OptionsMenu::create (presets, juce::File ("/m/Sunday Growl.state"))), expected);

    // With no player's preset the three submenus for them remain in the menu but are disabled.
    const auto factoryOnly = entriesOf (OptionsMenu::create ({ presets[0] }, {}));
    EXPECT_TRUE (factoryOnly.contains ("> My presets [disabled]")) << factoryOnly.joinIntoString ("\n");
    EXPECT_TRUE (factoryOnly.contains ("    101 Clean DI Glue (A transparent DI.)")) << factoryOnly.joinIntoString ("\n");
    EXPECT_TRUE (factoryOnly.contains ("> Rename my preset [disabled]")) << factoryOnly.joinIntoString ("\n");
    EXPECT_TRUE (factoryOnly.contains ("> Delete my preset [disabled]")) << factoryOnly.joinIntoString ("\n");

    using Action = OptionsMenu::Action;
    // 104 lies just past the last of the three presets. 1101 and 2102 would rename or delete
    // factory presets, so they give no action. 100 and 4 belong to other entries, and 0 is what
    // JUCE reports when a menu is closed without a choice.
    const std::tuple<int, Action, int> items[] { { 101, Action::load, 0 },   { 103, Action::load, 2 },   { 104, Action::none, -1 },
                                                 { 1103, Action::rename, 2 }, { 2103, Action::remove, 2 }, { 1101, Action::none, -1 },
                                                 { 2102, Action::none, -1 }, { 100, Action::none, -1 },  { 4, Action::none, -1 },
                                                 { 0, Action::none, -1 } };
    for (const auto& [id, action, index] : items)
    {
        const auto choice = OptionsMenu::choiceOf (id, presets);
        EXPECT_EQ (choice.action, action) << id;
        EXPECT_EQ (choice.index, index) << id;
    }
}

// The preset loaded or saved last stays marked while the controls stand where it put them.
TEST (OptionsMenu, ThePresetInUseIsMarkedUntilAControlMoves)
{
    tavone::standalone::PresetInUse inUse;
    // Before anything is remembered, no values match and the result is the empty File, the same
    // answer as after a control has moved.
    EXPECT_EQ (inUse.fileFor ({ 0.5f, 0.5f }), juce::File());
    inUse.remember (juce::File ("/f/Slap Pop.state"), { 0.3f, 0.7f });
    EXPECT_EQ (inUse.fileFor ({ 0.3f, 0.7f }), juce::File ("/f/Slap Pop.state"));
    // One differing value, 0.75 instead of 0.7, is enough to lose the mark.
    EXPECT_EQ (inUse.fileFor ({ 0.3f, 0.75f }), juce::File());
    inUse.remember (juce::File ("/m/Sunday Growl.state"), { 0.3f, 0.75f });
    EXPECT_EQ (inUse.fileFor ({ 0.3f, 0.75f }), juce::File ("/m/Sunday Growl.state"));
}

// The open menus as the player sees them, drawn on the display: the Options menu and its factory presets, kept as
// pictures in the build folder.
TEST (OptionsMenu, OpensOnTheDisplay)
{
    std::vector<Preset> factory;
    for (const auto& preset : tavone::presets::factoryPresets)
        factory.push_back ({ preset.name, preset.description, juce::File ("/f/" + juce::String (preset.name) + ".state"), true });
    // One player's preset keeps the submenus for them enabled in the picture.
    factory.push_back ({ "Sunday Growl", {}, juce::File ("/m/Sunday Growl.state"), false });

    // The fourth factory preset is passed as the one in use, so the factory list must hold at
    // least four for the tick to fall within it.
    auto options = OptionsMenu::create (factory, factory[3].file);
    juce::PopupMenu::MenuItemIterator it (options);
    juce::PopupMenu* factorySubmenu = nullptr;
    // The pointer found here belongs to the item inside options, so options has to stay alive and
    // unchanged while the submenu is shown below.
    while (it.next())
        if (it.getItem().text == "Factory presets")
            factorySubmenu = it.getItem().subMenu.get();
    ASSERT_NE (factorySubmenu, nullptr);

    for (const auto& [menu, name] : { std::pair { &options, "standalone-options-menu.png" }, std::pair { factorySubmenu, "standalone-factory-presets-menu.png" } })
    {
        menu->showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 40, 40, 1, 1 }));
        auto& desktop = juce::Desktop::getInstance();
        // The count is tested first because getComponent gives null for an index out of range. The
        // last desktop component is the frontmost, here the menu just opened.
        ASSERT_TRUE (testsupport::waitUntil ([&] { return desktop.getNumComponents() > 0 && desktop.getComponent (desktop.getNumComponents() - 1)->isShowing(); }));
        auto* shown = desktop.getComponent (desktop.getNumComponents() - 1);
        ASSERT_TRUE (testsupport::waitUntilViewable (*shown));

        const auto picture = shown->createComponentSnapshot (shown->getLocalBounds());
        std::set<juce::uint32> colours;
        // Every second pixel in both directions is enough: smoothed text yields many shades, while
        // an empty background would yield only a few.
        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        EXPECT_GT (picture.getHeight(), 80) << name;
        EXPECT_GT (colours.size(), 10u) << name << ": the menu's text is drawn";

        const auto file = juce::File (TAVONE_PICTURE_FOLDER).getChildFile (name);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.truncate().wasOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));

        juce::PopupMenu::dismissAllActiveMenus();
        // The next round takes any desktop component as a sign that its menu is open, so the old
        // one must be gone first.
        ASSERT_TRUE (testsupport::waitUntil ([&] { return desktop.getNumComponents() == 0; }));
    }
}
