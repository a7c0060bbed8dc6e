#pragma once

#include "PresetMenu.h"
#include "PresetNameDialog.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The standalone program's window: the framework's, whose Options menu also lists the presets, loads, saves,
// renames and deletes them; whose title names the preset in use (marked once a control has moved); and which
// keeps its size, as the framework's keeps its position, in the program's settings.
namespace tavone::standalone
{
class PresetWindow final : public juce::StandaloneFilterWindow,
                           private juce::Timer
{
public:
    static constexpr const char* widthKey = "windowWidth";
    static constexpr const char* heightKey = "windowHeight";
    // How often the title looks whether a control has moved.
    static constexpr int titleRefreshMs = 250;

    PresetWindow (const juce::String& name, juce::Colour background, std::unique_ptr<juce::StandalonePluginHolder> holder,
                  PresetLibrary presetLibrary = PresetLibrary::forThisUser())
        : StandaloneFilterWindow (name, background, std::move (holder)), applicationName (name), library (std::move (presetLibrary))
    {
        if (auto* settings = pluginHolder->settings.get())
        {
            inUse.restore (*settings);
            if (settings->containsKey (widthKey) && settings->containsKey (heightKey))
                setSize (settings->getIntValue (widthKey), settings->getIntValue (heightKey));
        }
        showTitle();
        startTimer (titleRefreshMs);
    }

    ~PresetWindow() override
    {
        nameDialog = nullptr;
        if (auto* settings = pluginHolder->settings.get())
        {
            settings->setValue (widthKey, getWidth());
            settings->setValue (heightKey, getHeight());
        }
    }

    // The menu's work, by item: the framework's entries go to the framework.
    void chosen (int result)
    {
        if (result >= OptionsMenu::audioSettings && result <= OptionsMenu::resetState)
            return handleMenuResult (result);
        if (result == OptionsMenu::savePresetItem)
            return askForName();
        const auto choice = OptionsMenu::choiceOf (result, shownPresets);
        if (choice.action == OptionsMenu::Action::none)
            return;
        const auto preset = shownPresets[static_cast<size_t> (choice.index)];
        switch (choice.action)
        {
            case OptionsMenu::Action::load: return load (preset);
            case OptionsMenu::Action::rename: return askToRename (preset);
            case OptionsMenu::Action::remove: return askToDelete (preset);
            case OptionsMenu::Action::none: return;
        }
    }

    // The presets as the menu last listed them, listed again.
    const std::vector<Preset>& listPresets() { return shownPresets = library.presets(); }

    // The title: the program's name, then the preset in use and a mark once a control has moved.
    juce::String titleNow() const
    {
        const auto file = inUse.file();
        if (file == juce::File())
            return applicationName;
        return applicationName + " - " + file.getFileNameWithoutExtension() + (inUse.fileFor (controlValues()) == file ? "" : " (changed)");
    }

    PresetNameDialog* getNameDialog() const { return nameDialog.get(); }

private:
    void buttonClicked (juce::Button*) override
    {
        listPresets();
        OptionsMenu::create (shownPresets, presetInUse()).showMenuAsync ({}, [window = SafePointer<PresetWindow> (this)] (int result)
        {
            if (window != nullptr)
                window->chosen (result);
        });
    }

    void timerCallback() override { showTitle(); }

    void showTitle()
    {
        if (const auto title = titleNow(); title != getName())
            setName (title);
    }

    void load (const Preset& preset)
    {
        if (! PresetLibrary::load (*pluginHolder->processor, preset))
            return tell ("\"" + preset.name + "\" can no longer be read.");
        remember (preset.file);
    }

    // One dialog at a time, over the editor: `accept` says why a name cannot be used, or uses it.
    void askFor (const juce::String& title, const juce::String& name, std::function<juce::String (const juce::String&)> accept)
    {
        nameDialog = std::make_unique<PresetNameDialog> (title, name, std::move (accept), [window = SafePointer<PresetWindow> (this)]
        {
            // Deleted once the dialog's own call has returned.
            juce::MessageManager::callAsync ([window] { if (window != nullptr) window->nameDialog = nullptr; });
        });
        nameDialog->showOver (*this);
    }

    // The name offered is the player's preset in use, to keep what has changed in it; a name of another of the
    // player's presets asks first: Save again replaces it.
    void askForName()
    {
        const auto own = inUse.file().getParentDirectory() == library.playerFolder;
        askFor (TRANS ("Save as preset"), own ? inUse.file().getFileNameWithoutExtension() : juce::String(),
                [this, replaceConfirmed = juce::String()] (const juce::String& name) mutable -> juce::String
        {
            if (const auto problem = library.problemWithName (name); problem.isNotEmpty())
                return problem;
            if (library.playerFileFor (name).existsAsFile() && name != replaceConfirmed)
            {
                replaceConfirmed = name;
                return "You have a preset called \"" + name + "\" already: Save again to replace it.";
            }
            juce::MemoryBlock state;
            pluginHolder->processor->getStateInformation (state);
            if (const auto problem = library.save (name, state); problem.isNotEmpty())
                return problem;
            remember (library.playerFileFor (name));
            return {};
        });
    }

    void askToRename (const Preset& preset)
    {
        askFor (TRANS ("Rename \"") + preset.name + "\"", preset.name, [this, preset] (const juce::String& name) -> juce::String
        {
            if (const auto problem = library.rename (preset, name); problem.isNotEmpty())
                return problem;
            if (inUse.file() == preset.file)
            {
                inUse.renamed (library.playerFileFor (name));
                keepInUse();
            }
            return {};
        });
    }

    void askToDelete (const Preset& preset)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS ("Delete my preset"),
                                            "Delete your preset \"" + preset.name + "\"?", TRANS ("Delete"), TRANS ("Cancel"), this,
                                            juce::ModalCallbackFunction::create ([window = SafePointer<PresetWindow> (this), preset] (int result)
                                            {
                                                if (window != nullptr && result == 1)
                                                    window->remove (preset);
                                            }));
    }

    void remove (const Preset& preset)
    {
        if (const auto problem = library.remove (preset); problem.isNotEmpty())
            return tell (problem);
        if (inUse.file() == preset.file)
        {
            inUse.forget();
            keepInUse();
        }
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

    void remember (const juce::File& file)
    {
        inUse.remember (file, controlValues());
        keepInUse();
    }

    // The preset in use, and the setting it made, into the settings file at once: a program killed later still
    // starts with both.
    void keepInUse()
    {
        if (auto* settings = pluginHolder->settings.get())
        {
            pluginHolder->savePluginState();
            inUse.save (*settings);
            if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
                file->saveIfNeeded();
        }
        showTitle();
    }

    juce::File presetInUse() const { return inUse.fileFor (controlValues()); }

    const juce::String applicationName;
    const PresetLibrary library;
    std::vector<Preset> shownPresets;
    PresetInUse inUse;
    std::unique_ptr<PresetNameDialog> nameDialog;
};
} // namespace tavone::standalone
