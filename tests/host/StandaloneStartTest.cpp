// The standalone program's start-up, in this process: the framework's holder that the program runs (the
// processor, the audio device and the settings), made from settings as the program keeps them in its file; and
// its audio settings dialog.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "../support/XDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
struct MuteCase
{
    const char* name;
    std::optional<bool> savedMute;
    bool mutedFromTheStart;
};

void PrintTo (const MuteCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandaloneStart : public testing::TestWithParam<MuteCase>
{
};

// A player who saved the input unmuted is heard from the program's first audio callback on: the holder has the
// audio callback's flag set before it opens the device, with no message dispatched in between. Without a saved
// choice the input starts muted, the framework's guard against a microphone feeding the speakers.
TEST_P (StandaloneStart, TheSavedInputMuteIsInForceBeforeTheDeviceOpens)
{
    const auto& c = GetParam();
    juce::PropertySet settings;
    if (c.savedMute.has_value())
        settings.setValue ("shouldMuteInput", *c.savedMute);

    // No messages are dispatched here: what the holder has set when it returns was set in its constructor,
    // where it opens the device.
    const juce::StandalonePluginHolder holder (&settings, false);
    EXPECT_EQ (holder.muteInput.load(), c.mutedFromTheStart);
    EXPECT_EQ (static_cast<bool> (holder.shouldMuteInput.getValue()), c.mutedFromTheStart);
}

INSTANTIATE_TEST_SUITE_P (SavedChoice, StandaloneStart,
                          testing::Values (MuteCase { "Unmuted", false, false }, MuteCase { "Muted", true, true },
                                           MuteCase { "NoneSaved", std::nullopt, true }),
                          [] (const testing::TestParamInfo<MuteCase>& saved) { return std::string (saved.param.name); });

// The pedal takes no MIDI: its audio settings offer none, and say "Audio Settings".
TEST (StandaloneSettings, OfferNoMidi)
{
    juce::PropertySet settings;
    juce::StandalonePluginHolder holder (&settings, false);
    holder.showAudioSettingsDialog();

    auto* dialog = testsupport::waitForDesktopWindow<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio Settings");

    juce::StringArray midiTexts;
    std::function<void (juce::Component&)> look = [&] (juce::Component& component)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&component); label != nullptr && label->getText().containsIgnoreCase ("MIDI"))
            midiTexts.add (label->getText());
        for (auto* child : component.getChildren())
            look (*child);
    };
    look (*dialog);
    EXPECT_EQ (midiTexts, juce::StringArray());

    dialog->exitModalState (0);
    EXPECT_TRUE (testsupport::waitUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}
} // namespace
