// The standalone program live, as a bass player runs it: a private JACK server (its dummy back-end, no sound
// card), the program connected to it with its input unmuted and a preset in its saved state, and this test's own
// JACK clients playing a bass line into the program and recording what comes out. The recording must be what
// the processor itself renders from the same signal with the same state.
#include "../../tools/presets/FactoryPresets.h"
#include "../../tools/render/DemoBassLine.h"
#include "../support/XDisplay.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int period = 256;
const juce::String programClient = "WYV Tavone Bass";
// Silence before the bass line: every state of the program's chain comes to rest in it (the slowest, the
// idle rules' two seconds), so the program starts the line from the same state as the reference below.
constexpr int silenceBefore = 4 * static_cast<int> (sampleRate);
constexpr int lineLength = 3 * static_cast<int> (sampleRate);

// A program started by the test and stopped by it, on success and on failure: asked to end, then killed.
class Program
{
public:
    Program (const juce::StringArray& command, const juce::File& log)
    {
        // The shell prints its process ID, then becomes the program (so the ID is the program's).
        juce::StringArray line { "sh", "-c", "echo $$; log=\"$0\"; shift; exec \"$@\" >\"$log\" 2>&1", log.getFullPathName(), "-" };
        line.addArray (command);
        if (child.start (line, juce::ChildProcess::wantStdOut))
        {
            char pidText[32] = {};
            child.readProcessOutput (pidText, sizeof (pidText) - 1);
            pid = std::atol (pidText);
        }
    }

    ~Program()
    {
        if (pid > 0 && child.isRunning())
        {
            ::kill (static_cast<pid_t> (pid), SIGTERM);
            if (! testsupport::waitUntil ([this] { return ! child.isRunning(); }))
                child.kill();
        }
    }

    bool isRunning() { return pid > 0 && child.isRunning(); }

private:
    juce::ChildProcess child;
    long pid = 0;
};

// One of the test's JACK clients: two ports of one direction, and a process callback that calls process(). The
// derived clients deactivate it before they go, so that the server never calls into a half-destroyed object.
class TestClient
{
public:
    TestClient (const char* name, const char* serverName, unsigned long portFlags, std::atomic<bool>& start) : go (start)
    {
        jack_status_t status {};
        client = jack_client_open (name, static_cast<jack_options_t> (JackNoStartServer | JackServerName), &status, serverName);
        if (client == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
            ports[static_cast<size_t> (c)] = jack_port_register (client, (juce::String (portFlags & JackPortIsOutput ? "out_" : "in_") + juce::String (c + 1)).toRawUTF8(),
                                                                 JACK_DEFAULT_AUDIO_TYPE, portFlags, 0);
        jack_set_process_callback (client, [] (jack_nframes_t frames, void* self) { return static_cast<TestClient*> (self)->process (frames); }, this);
        jack_set_xrun_callback (client, [] (void* self) { static_cast<TestClient*> (self)->xruns++; return 0; }, this);
    }

    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    virtual int process (jack_nframes_t frames) = 0;

    void deactivate()
    {
        if (client != nullptr)
            jack_deactivate (client);
    }

    juce::String portName (int channel) const { return jack_port_name (ports[static_cast<size_t> (channel)]); }
    float* buffer (int channel, jack_nframes_t frames) { return static_cast<float*> (jack_port_get_buffer (ports[static_cast<size_t> (channel)], frames)); }

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> ports {};
    std::atomic<int> xruns { 0 };
    // Cleared until the test has put the server into freewheel mode; then the first cycle that sees it set is
    // the client's first, and its frame time is the client's origin.
    std::atomic<bool>& go;
    std::atomic<long> framesDone { 0 };
    std::atomic<jack_nframes_t> origin { 0 };

protected:
    // The frames done before this cycle, counting from the first cycle after `go`; -1 before it.
    long beginCycle (jack_nframes_t frames)
    {
        if (! go.load())
            return -1;
        const long done = framesDone.load();
        if (done == 0)
            origin = jack_last_frame_time (client);
        framesDone = done + static_cast<long> (frames);
        return done;
    }
};

// Plays `signal` on both outputs after `silenceBefore` samples of silence, then silence.
class Player final : public TestClient
{
public:
    Player (const char* serverName, const std::vector<float>& signalToPlay, std::atomic<bool>& start)
        : TestClient ("tavone-test-player", serverName, JackPortIsOutput, start), signal (signalToPlay)
    {
    }

    ~Player() { deactivate(); }

    int process (jack_nframes_t frames) override
    {
        const long done = beginCycle (frames);
        for (int c = 0; c < 2; ++c)
        {
            float* out = buffer (c, frames);
            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const long index = done < 0 ? -1 : done + static_cast<long> (i) - silenceBefore;
                out[i] = index >= 0 && index < static_cast<long> (signal.size()) ? signal[static_cast<size_t> (index)] : 0.0f;
            }
        }
        return 0;
    }

private:
    const std::vector<float>& signal;
};

// Records both inputs into memory sized up front, until it is full.
class Recorder final : public TestClient
{
public:
    Recorder (const char* serverName, size_t length, std::atomic<bool>& start)
        : TestClient ("tavone-test-recorder", serverName, JackPortIsInput, start), recording (2, std::vector<float> (length))
    {
    }

    ~Recorder() { deactivate(); }

    int process (jack_nframes_t frames) override
    {
        const long done = beginCycle (frames);
        if (done < 0)
            return 0;
        const auto length = static_cast<long> (recording[0].size());
        const long count = std::min<long> (static_cast<long> (frames), length - done);
        for (int c = 0; c < 2 && count > 0; ++c)
            std::copy (buffer (c, frames), buffer (c, frames) + count, recording[static_cast<size_t> (c)].begin() + done);
        return 0;
    }

    bool full() const { return framesDone.load() >= static_cast<long> (recording[0].size()); }

    std::vector<std::vector<float>> recording;
};

bool connected (jack_client_t* client, const juce::String& from, const juce::String& to)
{
    const int result = jack_connect (client, from.toRawUTF8(), to.toRawUTF8());
    return result == 0 || result == EEXIST;
}

// The program's settings file, as the program itself keeps it: JACK's "system" ports, the input unmuted, and
// the processor's saved state.
void writeSettings (const juce::File& home, const juce::MemoryBlock& state)
{
    juce::PropertiesFile::Options options;
    options.applicationName = programClient;
    options.filenameSuffix = ".settings";
    options.folderName = home.getChildFile (".config").getFullPathName();
    juce::PropertiesFile settings (options);

    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "JACK");
    device.setAttribute ("audioOutputDeviceName", "system");
    device.setAttribute ("audioInputDeviceName", "system");
    device.setAttribute ("audioDeviceRate", sampleRate);
    device.setAttribute ("audioDeviceBufferSize", period);
    settings.setValue ("audioSetup", &device);
    settings.setValue ("shouldMuteInput", false);
    settings.setValue ("filterState", state.toBase64Encoding());
    settings.saveIfNeeded();
}

struct Render
{
    std::vector<std::vector<float>> output;
    int latency;
};

// What the processor itself makes of `signal` on both channels with `state`, in the server's periods, after the
// same silence: the output from the signal's first sample on (the plug-in's latency still in it).
Render render (const juce::MemoryBlock& state, const std::vector<float>& signal)
{
    TavoneBassAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor.prepareToPlay (sampleRate, period);

    std::vector<std::vector<float>> output (2, std::vector<float> (signal.size()));
    juce::AudioBuffer<float> block (2, period);
    juce::MidiBuffer midi;
    for (int start = -silenceBefore; start < static_cast<int> (signal.size()); start += period)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < period; ++i)
            {
                const int index = start + i;
                block.setSample (c, i, index >= 0 && index < static_cast<int> (signal.size()) ? signal[static_cast<size_t> (index)] : 0.0f);
            }
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < period; ++i)
                if (const int index = start + i; index >= 0 && index < static_cast<int> (signal.size()))
                    output[static_cast<size_t> (c)][static_cast<size_t> (index)] = block.getSample (c, i);
    }
    return { output, processor.getLatencySamples() };
}

float peakOf (const std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

// The largest difference between `recording` from `offset` on and `reference`.
float largestDifference (const std::vector<std::vector<float>>& recording, size_t offset, const std::vector<std::vector<float>>& reference)
{
    float largest = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
            largest = std::max (largest, std::abs (recording[c][offset + i] - reference[c][i]));
    return largest;
}

// Where `reference` lies in `recording`: the first sound of each gives a first guess, and the cross-correlation
// over a few periods around it decides.
size_t offsetByCrossCorrelation (const std::vector<float>& recording, const std::vector<float>& reference)
{
    const auto firstSound = [] (const std::vector<float>& x)
    {
        return static_cast<long> (std::find_if (x.begin(), x.end(), [] (float v) { return ! juce::exactlyEqual (v, 0.0f); }) - x.begin());
    };
    const long guess = firstSound (recording) - firstSound (reference);
    const size_t window = std::min<size_t> (reference.size(), static_cast<size_t> (sampleRate));
    long best = guess;
    double bestScore = -1.0;
    for (long lag = std::max (0L, guess - 4 * period); lag <= guess + 4 * period; ++lag)
    {
        if (static_cast<size_t> (lag) + window > recording.size())
            break;
        double score = 0.0;
        for (size_t i = 0; i < window; ++i)
            score += static_cast<double> (recording[static_cast<size_t> (lag) + i]) * reference[i];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return static_cast<size_t> (best);
}
} // namespace

TEST (StandaloneLive, ThroughAJackServerItPlaysWhatTheProcessorRenders)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto serverName = "tavone-test-" + juce::String (juce::Random::getSystemRandom().nextInt64() & 0x7fffffff);

    const auto& preset = *tavone::presets::findFactoryPreset ("Slap Pop");
    const auto state = tavone::presets::savedStateOf<TavoneBassAudioProcessor, juce::MemoryBlock> (preset);
    writeSettings (folder, state);

    // A server of its own name, so the test never meets a user's, on the dummy back-end: no sound card and no
    // real-time scheduling needed.
    Program server ({ "jackd", "--no-realtime", "--name", serverName, "-d", "dummy", "-r", juce::String (static_cast<int> (sampleRate)),
                      "-p", juce::String (period) },
                    folder.getChildFile ("jackd.log"));
    jack_client_t* probe = nullptr;
    ASSERT_TRUE (testsupport::waitUntil ([&]
    {
        jack_status_t status {};
        probe = jack_client_open ("tavone-test-probe", static_cast<jack_options_t> (JackNoStartServer | JackServerName), &status,
                                  serverName.toRawUTF8());
        return probe != nullptr || ! server.isRunning();
    }));
    ASSERT_NE (probe, nullptr) << folder.getChildFile ("jackd.log").loadFileAsString();
    const std::unique_ptr<jack_client_t, int (*) (jack_client_t*)> probeClient (probe, jack_client_close);

    Program program ({ "env", "HOME=" + folder.getFullPathName(), "JACK_DEFAULT_SERVER=" + serverName, TAVONE_STANDALONE_PROGRAM },
                     folder.getChildFile ("program.log"));
    // The program is ready once it has opened the server and connected its outputs to the system's.
    ASSERT_TRUE (testsupport::waitUntil ([&]
    {
        auto* port = jack_port_by_name (probe, (programClient + ":out_2").toRawUTF8());
        return (port != nullptr && jack_port_connected (port) > 0) || ! program.isRunning();
    })) << folder.getChildFile ("program.log").loadFileAsString();
    ASSERT_TRUE (program.isRunning()) << folder.getChildFile ("program.log").loadFileAsString();

    const auto line = [&]
    {
        const auto demo = synthesiseDemoBassLine (sampleRate);
        return std::vector<float> (demo.getReadPointer (0), demo.getReadPointer (0) + lineLength);
    }();
    std::atomic<bool> go { false };
    Player player (serverName.toRawUTF8(), line, go);
    Recorder recorder (serverName.toRawUTF8(), static_cast<size_t> (silenceBefore + lineLength + 8 * period + 4096), go);
    ASSERT_NE (player.client, nullptr);
    ASSERT_NE (recorder.client, nullptr);
    ASSERT_EQ (jack_activate (player.client), 0);
    ASSERT_EQ (jack_activate (recorder.client), 0);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE (connected (player.client, player.portName (c), programClient + ":in_" + juce::String (c + 1)));
        ASSERT_TRUE (connected (recorder.client, programClient + ":out_" + juce::String (c + 1), recorder.portName (c)));
    }

    // Freewheeling, the server runs every client in turn as fast as it can and waits for each: no cycle is
    // missed, however busy the machine (on the dummy back-end's clock, clients miss deadlines now and then).
    const int xrunsBefore = player.xruns + recorder.xruns;
    ASSERT_EQ (jack_set_freewheel (probe, 1), 0);
    go = true;
    const bool recorded = testsupport::waitUntil ([&] { return recorder.full() || ! program.isRunning(); });
    jack_set_freewheel (probe, 0);
    ASSERT_TRUE (recorded && recorder.full()) << folder.getChildFile ("program.log").loadFileAsString();
    player.deactivate();
    recorder.deactivate();

    const auto [reference, latency] = render (state, line);
    const auto offset = offsetByCrossCorrelation (recorder.recording[0], reference[0]);
    // Where the player's first sample of the line fell in the recording, by the server's frame clock.
    const long sent = static_cast<long> (player.origin.load()) + silenceBefore - static_cast<long> (recorder.origin.load());
    const long routing = static_cast<long> (offset) - sent;
    std::cout << "recorded " << recorder.recording[0].size() << " frames; the line left the player at " << sent
              << " and the program's output lines up with the processor's render at " << offset << " (routing delay " << routing
              << " samples, plus the plug-in's latency of " << latency << "); xruns before freewheeling: " << xrunsBefore
              << ", while freewheeling: " << player.xruns + recorder.xruns - xrunsBefore << "\n";
    EXPECT_EQ (routing % period, 0) << "the server delays by whole periods only";
    EXPECT_GE (routing, 0);

    const float peak = peakOf (reference);
    ASSERT_GT (peak, 0.05f);
    const float difference = largestDifference (recorder.recording, offset, reference);
    std::cout << "largest difference " << difference << ", " << difference / peak << " of the peak " << peak << "\n";
    EXPECT_LE (difference, 1.0e-5f * peak);

    // The preset in the saved state is what plays: the defaults would sound clearly otherwise.
    TavoneBassAudioProcessor defaults;
    juce::MemoryBlock defaultState;
    defaults.getStateInformation (defaultState);
    EXPECT_GT (largestDifference (recorder.recording, offset, render (defaultState, line).output), 0.05f * peak);
}
