// The standalone program: the framework's standalone application and window, with the presets in the window's
// Options menu. Everything else is the framework's: audio and MIDI settings, saving and loading states, the
// muted-input notice, the settings file and its keys.
#include "PresetMenu.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace tavone::standalone
{
namespace
{
// The window, whose Options menu also lists the presets and saves the player's.
class PresetWindow final : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

private:
    void buttonClicked (juce::Button*) override
    {
        shownPresets = library.presets();
        OptionsMenu::create (shownPresets, presetInUse()).showMenuAsync ({}, [window = SafePointer<PresetWindow> (this)] (int result)
        {
            if (window != nullptr)
                window->chosen (result);
        });
    }

    void chosen (int result)
    {
        if (result >= OptionsMenu::audioSettings && result <= OptionsMenu::resetState)
            handleMenuResult (result);
        else if (result == OptionsMenu::savePresetItem)
            askForName();
        else if (const int index = OptionsMenu::presetIndexOf (result, shownPresets); index >= 0)
            load (shownPresets[static_cast<size_t> (index)]);
    }

    // As "Load a saved state..." loads a file: its bytes handed to the processor, which checks them.
    void load (const Preset& preset)
    {
        const auto state = PresetLibrary::stateOf (preset);
        if (state.isEmpty())
            return tell ("\"" + preset.name + "\" can no longer be read.");
        pluginHolder->processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        remember (preset.file);
    }

    void askForName()
    {
        auto* dialog = new juce::AlertWindow (TRANS ("Save as preset"), TRANS ("The preset's name:"), juce::MessageBoxIconType::NoIcon, this);
        dialog->addTextEditor ("name", {});
        dialog->addButton (TRANS ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
        dialog->enterModalState (true, juce::ModalCallbackFunction::create ([window = SafePointer<PresetWindow> (this), dialog] (int result)
        {
            if (window != nullptr && result == 1)
                window->saveAs (dialog->getTextEditorContents ("name"));
        }), true);
    }

    void saveAs (const juce::String& name)
    {
        if (const auto problem = library.problemWithName (name); problem.isNotEmpty())
            return tell (problem);
        if (! library.playerFileFor (name).existsAsFile())
            return write (name);

        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS ("Save as preset"),
                                            "Replace your preset \"" + name + "\"?", TRANS ("Replace"), TRANS ("Cancel"), this,
                                            juce::ModalCallbackFunction::create ([window = SafePointer<PresetWindow> (this), name] (int result)
                                            {
                                                if (window != nullptr && result == 1)
                                                    window->write (name);
                                            }));
    }

    void write (const juce::String& name)
    {
        juce::MemoryBlock state;
        pluginHolder->processor->getStateInformation (state);
        if (const auto problem = library.save (name, state); problem.isNotEmpty())
            return tell (problem);
        remember (library.playerFileFor (name));
    }

    void tell (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Presets"), message, {}, this);
    }

    std::vector<float> controlValues() const
    {
        std::vector<float> values;
        for (auto* parameter : pluginHolder->processor->getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    void remember (const juce::File& file) { inUse.remember (file, controlValues()); }
    juce::File presetInUse() const { return inUse.fileFor (controlValues()); }

    const PresetLibrary library = PresetLibrary::forThisUser();
    std::vector<Preset> shownPresets;
    PresetInUse inUse;
};

// The framework's standalone application with this window; started with --list-presets, it prints the presets
// its menu offers (one a line: "factory" or "own", the name and, for the factory's, what it is for) and ends.
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        if (juce::StringArray::fromTokens (commandLine, true).contains ("--list-presets"))
        {
            for (const auto& preset : PresetLibrary::forThisUser().presets())
                std::cout << (preset.factory ? "factory\t" : "own\t") << preset.name << (preset.factory ? "\t" + preset.description : juce::String())
                          << "\n";
            return quit();
        }

        auto holder = std::make_unique<juce::StandalonePluginHolder> (properties.getUserSettings(), false, juce::String(), nullptr,
                                                                      juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            pluginHolder = std::move (holder);
            return;
        }
        window = std::make_unique<PresetWindow> (getApplicationName(),
                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                 std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        pluginHolder = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<PresetWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace
} // namespace tavone::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tavone::standalone::StandaloneApp();
}
