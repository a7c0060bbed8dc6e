// The standalone program's window in this process, with the framework's holder it runs (the processor, the audio
// device and the settings), its presets in folders of the test's own: the presets as a player meets them through
// the Options menu, the name dialog typed into through the window, and what the window keeps over a restart.
#include "standalone/PresetWindow.h"

#include "../../Source/presets/FactoryPresets.h"
#include "../support/ScratchFolder.h"
#include "../support/XDisplay.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

using tavone::standalone::OptionsMenu;
using tavone::standalone::PresetLibrary;
using tavone::standalone::PresetWindow;

namespace
{
const juce::String programName = "WYV Tavone Bass";

// The factory presets installed, the player's folder empty, and the program's settings file.
struct Installation : testsupport::ScratchFolder
{
    Installation() : ScratchFolder ("tavone-preset-window")
    {
        file ("factory").createDirectory();
        for (const auto& preset : tavone::presets::factoryPresets)
        {
            const auto state = tavone::presets::savedStateOf<TavoneBassAudioProcessor, juce::MemoryBlock> (preset);
            file ("factory").getChildFile (juce::String (preset.name) + ".state").replaceWithData (state.getData(), state.getSize());
        }
        juce::PropertiesFile::Options options;
        options.applicationName = "settings";
        options.filenameSuffix = ".settings";
        options.folderName = file ("config").getFullPathName();
        settings = std::make_unique<juce::PropertiesFile> (file ("config/settings.settings"), options);
    }

    PresetLibrary library() const { return { { file ("factory") }, file ("mine") }; }

    // The window as the program makes it; the holder takes the settings without owning them.
    std::unique_ptr<PresetWindow> open() const
    {
        return std::make_unique<PresetWindow> (programName, juce::Colours::black,
                                               std::make_unique<juce::StandalonePluginHolder> (settings.get(), false), library());
    }

    // As the program quits: the processor's state into the settings, then the window goes, then the file is saved.
    void quit (std::unique_ptr<PresetWindow>& window) const
    {
        window->pluginHolder->savePluginState();
        window = nullptr;
        settings->saveIfNeeded();
    }

    std::unique_ptr<juce::PropertiesFile> settings;
};

int itemOf (PresetWindow& window, int first, const juce::String& name)
{
    const auto& presets = window.listPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name && (first == OptionsMenu::firstPresetItem || ! presets[i].factory))
            return first + static_cast<int> (i);
    return 0;
}

juce::AudioProcessorParameter& parameter (PresetWindow& window, const char* id)
{
    for (auto* p : window.pluginHolder->processor->getParameters())
        if (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID == id)
            return *p;
    throw std::runtime_error (id);
}

// Typing as a player does: each key goes to the window's peer, which hands it to the component that has the keyboard.
void type (PresetWindow& window, const juce::String& text)
{
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        window.getPeer()->handleKeyPress (juce::KeyPress (static_cast<int> (*c), {}, *c));
}

void pressReturn (PresetWindow& window)
{
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace

// The preset in use is named in the window's title, marked once a control moves; a preset leaves the footswitch
// as it is; the preset in use and the window's size are still there after a restart.
TEST (PresetWindow, NamesThePresetInUseAndKeepsItAndItsSizeOverARestart)
{
    const Installation installation;
    auto window = installation.open();
    EXPECT_EQ (window->getName(), programName);

    parameter (*window, ParamIDs::bypass).setValueNotifyingHost (1.0f);
    window->chosen (itemOf (*window, OptionsMenu::firstPresetItem, "Slap Pop"));
    EXPECT_EQ (window->getName(), programName + " - Slap Pop");
    EXPECT_EQ (parameter (*window, ParamIDs::bypass).getValue(), 1.0f) << "the preset switched the pedal on";
    auto& processor = dynamic_cast<TavoneBassAudioProcessor&> (*window->pluginHolder->processor);
    const auto& slapPop = *tavone::presets::findFactoryPreset ("Slap Pop");
    for (size_t i = 0; i < tavone::presets::parameterOrder.size(); ++i)
    {
        if (juce::String (tavone::presets::parameterOrder[i]) != ParamIDs::bypass)
        {
            EXPECT_EQ (processor.parameters.getRawParameterValue (tavone::presets::parameterOrder[i])->load(), slapPop.values[i])
                << tavone::presets::parameterOrder[i];
        }
    }

    const auto presetsMid = parameter (*window, ParamIDs::mid).getValue();
    parameter (*window, ParamIDs::mid).setValueNotifyingHost (presetsMid < 0.5f ? 0.9f : 0.1f);
    EXPECT_TRUE (testsupport::waitUntil ([&] { return window->getName() == programName + " - Slap Pop (changed)"; })) << window->getName();

    window->setSize (800, 640);
    const auto size = window->getBounds().getWidth() * 10000 + window->getBounds().getHeight();
    installation.quit (window);

    window = installation.open();
    EXPECT_EQ (window->getName(), programName + " - Slap Pop (changed)");
    EXPECT_EQ (window->getWidth() * 10000 + window->getHeight(), size);
    parameter (*window, ParamIDs::mid).setValueNotifyingHost (presetsMid);   // back where the preset put it
    EXPECT_TRUE (testsupport::waitUntil ([&] { return window->getName() == programName + " - Slap Pop"; })) << window->getName();
}

// Save as preset, rename and delete, as the player does them in the window: the name field has the keyboard when
// the dialog opens; a name that cannot be used keeps the dialog open with the reason and the name; a name of
// another of the player's presets asks before it replaces.
TEST (PresetWindow, SavesRenamesAndDeletesThePlayersPresets)
{
    const Installation installation;
    auto window = installation.open();
    window->setVisible (true);
    ASSERT_TRUE (testsupport::waitUntilViewable (*window));
    const auto mine = installation.file ("mine");

    // Opens the dialog by its menu item and waits until its name field has the keyboard.
    const auto openDialog = [&] (int item) -> tavone::standalone::PresetNameDialog&
    {
        window->chosen (item);
        auto* dialog = window->getNameDialog();
        EXPECT_NE (dialog, nullptr);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return dialog->nameField().hasKeyboardFocus (false); })) << "the name field has no keyboard";
        return *dialog;
    };
    const auto dialogGone = [&] { return testsupport::waitUntil ([&] { return window->getNameDialog() == nullptr; }); };
    // The editor hands Return on as a message: the dialog answers once it has been dispatched.
    const auto reasonOf = [&] (tavone::standalone::PresetNameDialog& dialog)
    {
        testsupport::waitUntil ([&] { return dialog.reasonShown().isNotEmpty(); });
        return dialog.reasonShown();
    };

    // Where the window manager keeps the keyboard's focus on the window itself (focus that follows the pointer), no
    // component has it: typing still types the name.
    auto& refused = openDialog (OptionsMenu::savePresetItem);
    juce::Component::unfocusAllComponents();
    ASSERT_FALSE (refused.nameField().hasKeyboardFocus (false));
    type (*window, "Slap");
    refused.nameField().grabKeyboardFocus();
    type (*window, " Pop");
    pressReturn (*window);
    EXPECT_EQ (reasonOf (refused), "\"Slap Pop\" is a factory preset: choose another name.");
    EXPECT_EQ (refused.nameField().getText(), "Slap Pop");
    EXPECT_TRUE (refused.isShowing());
    refused.nameField().selectAll();
    type (*window, "Growl");
    pressReturn (*window);
    ASSERT_TRUE (dialogGone());
    EXPECT_TRUE (mine.getChildFile ("Growl.state").existsAsFile());
    EXPECT_EQ (window->getName(), programName + " - Growl");

    // The same name again: asked, then replaced; the player's preset in use is the name offered.
    parameter (*window, ParamIDs::low).setValueNotifyingHost (0.8f);
    auto& replacing = openDialog (OptionsMenu::savePresetItem);
    EXPECT_EQ (replacing.nameField().getText(), "Growl");
    pressReturn (*window);
    EXPECT_EQ (reasonOf (replacing), "You have a preset called \"Growl\" already: Save again to replace it.");
    pressReturn (*window);
    ASSERT_TRUE (dialogGone());
    TavoneBassAudioProcessor saved;
    juce::MemoryBlock state;
    ASSERT_TRUE (mine.getChildFile ("Growl.state").loadFileAsData (state));
    saved.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_NEAR (saved.parameters.getParameter (ParamIDs::low)->getValue(), 0.8f, 1.0e-6f);

    auto& renaming = openDialog (itemOf (*window, OptionsMenu::firstRenameItem, "Growl"));
    EXPECT_EQ (renaming.nameField().getText(), "Growl");
    renaming.nameField().moveCaretToEnd();
    type (*window, " Live");
    pressReturn (*window);
    ASSERT_TRUE (dialogGone());
    EXPECT_FALSE (mine.getChildFile ("Growl.state").exists());
    EXPECT_TRUE (mine.getChildFile ("Growl Live.state").existsAsFile());
    EXPECT_EQ (window->getName(), programName + " - Growl Live");

    // Delete asks first; the answer is the dialog's Delete button.
    window->chosen (itemOf (*window, OptionsMenu::firstDeleteItem, "Growl Live"));
    auto* question = testsupport::waitForDesktopWindow<juce::AlertWindow>();
    ASSERT_NE (question, nullptr);
    question->triggerButtonClick ("Delete");
    EXPECT_TRUE (testsupport::waitUntil ([&] { return ! mine.getChildFile ("Growl Live.state").exists(); }));
    EXPECT_TRUE (testsupport::waitUntil ([&] { return window->getName() == programName; })) << window->getName();
    EXPECT_EQ (mine.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
