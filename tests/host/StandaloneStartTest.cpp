// The standalone program's start-up, in this process: the framework's holder that the program runs (the
// processor, the audio device and the settings), made from settings as the program keeps them in its file.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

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
} // namespace
