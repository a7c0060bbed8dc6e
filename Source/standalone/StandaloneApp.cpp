// The standalone program: the framework's standalone application, with the window of PresetWindow.h. Everything
// else is the framework's: audio settings, saving and loading states, the muted-input notice, the settings file
// and its keys.
#include "PresetWindow.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <iostream>

namespace tavone::standalone
{
namespace
{
// Ends in a newline because printAndQuit adds none.
const char* const usage = "usage: wyv-tavone-bass [--list-presets | --help | --version]\n"
                          "\n"
                          "WYV Tavone Bass, the bass pedal as a program of its own: plays the audio interface's input\n"
                          "through the pedal to its output (JACK, or ALSA chosen under Options, \"Audio Settings...\").\n"
                          "The input starts muted until \"Mute audio input\" is unticked there.\n"
                          "\n"
                          "  --list-presets   print the presets the Options menu offers (factory or own, name, what it is for)\n"
                          "  --help           show this help\n"
                          "  --version        show the version\n";

// The framework's standalone application with this window. Started with --help, --version or --list-presets, it
// prints and ends, display or none; without a display to show its window on, it says so and ends.
class StandaloneApp final : public juce::JUCEApplication
{
public:
    // The storage options have to be in place before initialise calls getUserSettings, which opens
    // the settings file from them.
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
    // Each start runs as its own process, so anotherInstanceStarted has nothing to do.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    // The options that only print are handled before the display check and before the holder
    // exists, so they need neither a screen nor an audio device. The first match in this order
    // wins: "--version --help" prints the usage. An argument not recognised here is ignored and
    // the window opens.
    void initialise (const juce::String& commandLine) override
    {
        // With true, a quoted part stays one token: "a --help" in quotes does not count as --help.
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);
        if (arguments.contains ("--help") || arguments.contains ("-h"))
            return printAndQuit (usage);
        if (arguments.contains ("--version"))
            return printAndQuit ("wyv-tavone-bass " + getApplicationVersion() + "\n");
        if (arguments.contains ("--list-presets"))
            return listPresets();
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // quit() only asks the message loop to end, so the exit value is set first and the
            // return keeps the window from being built.
            std::cerr << "wyv-tavone-bass: no display to open the window on (is DISPLAY set?); see --help" << std::endl;
            setApplicationReturnValue (1);
            return quit();
        }

        // The first false leaves the settings owned by `properties`: the holder keeps a plain
        // pointer, so it must go before them.
        auto holder = std::make_unique<juce::StandalonePluginHolder> (properties.getUserSettings(), false, juce::String(), nullptr,
                                                                      juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
        window = std::make_unique<PresetWindow> (getApplicationName(),
                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                 std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first: its destructor writes its size into the settings, which the next
        // line then puts on disk. After a run that only printed, it is null and this does nothing.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // With a dialog open, say the name dialog, the first pass cancels it and asks again 100 ms
        // later; a pass that finds none open quits. The application is looked up afresh because it
        // may be gone by then.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    void printAndQuit (const juce::String& text)
    {
        std::cout << text << std::flush;
        quit();
    }

    // The presets the menu would offer, one a line; none found is said on stderr, with where they were looked for.
    void listPresets()
    {
        // The same library PresetWindow uses by default, so the list matches its menu.
        const auto library = PresetLibrary::forThisUser();
        const auto presets = library.presets();
        // Tab-separated: a factory preset has three fields, the player's own only two.
        for (const auto& preset : presets)
            std::cout << (preset.factory ? "factory\t" : "own\t") << preset.name << (preset.factory ? "\t" + preset.description : juce::String())
                      << "\n";
        // Standard output stays empty here, and the exit value stays 0.
        if (presets.empty())
        {
            juce::StringArray folders;
            for (const auto& folder : library.factoryFolders)
                folders.add (folder.getFullPathName());
            folders.add (library.playerFolder.getFullPathName());
            std::cerr << "wyv-tavone-bass: no presets found in " << folders.joinIntoString (", ") << std::endl;
        }
        std::cout << std::flush;
        quit();
    }

    // Declared before `window` so that it is destroyed after it.
    juce::ApplicationProperties properties;
    std::unique_ptr<PresetWindow> window;
};
} // namespace
} // namespace tavone::standalone

// The framework's startup code links to this function by name, so it stays outside the namespaces;
// the caller owns the object returned.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tavone::standalone::StandaloneApp();
}
