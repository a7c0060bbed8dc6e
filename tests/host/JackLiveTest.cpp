// The standalone program live, as a bass player runs it: a private JACK server (its dummy back-end, no sound
// card), the program connected to it with its input unmuted and a preset in its saved state, and this test's own
// JACK clients playing a bass line into the program and recording what comes out. The recording must be what
// the processor itself renders from the same signal with the same state.
// The program opens the server, and later its processor starts playing, on its own message thread; nothing the
// test can see from outside (ports made or connected, a window shown) says when that has happened. So before the
// line the player sends a probe tone until the program's output sounds: the proof that the program is
// processing its input. Then comes the silence that brings the chain back to rest, and the line.
#include "../../Source/presets/FactoryPresets.h"
#include "../../tools/render/DemoBassLine.h"
#include "../support/XDisplay.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
// The probe: a low tone 400 dB below full scale, sent until the program's output sounds. Every sample of it is a
// normal number, so the chain passes it on and the program's output is no longer +0; what it leaves in the
// chain's states lies far below the rounding of the line's samples and below every detector's threshold.
constexpr float probeLevel = 1.0e-20f;
constexpr double probeHz = 110.0;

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

// What the player and the recorder share: the start flag, and the cycle from which the line's count runs.
struct Session
{
    // Cleared until the test has put the server into freewheel mode.
    std::atomic<bool> go { false };
    // Set by the recorder once the program's output has sounded.
    std::atomic<bool> heard { false };
    // The server's frame time of the first cycle after the probe (the player's origin), -1 before.
    std::atomic<long> origin { -1 };
};

// One of the test's JACK clients: two ports of one direction, and a process callback that calls process(). The
// derived clients deactivate it before they go, so that the server never calls into a half-destroyed object.
class TestClient
{
public:
    TestClient (const char* name, const char* serverName, unsigned long portFlags, Session& shared) : session (shared)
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

protected:
    // This cycle's first frame counted from the session's origin; -1 while there is none yet.
    long frameInSession() const
    {
        const long origin = session.origin.load();
        return origin < 0 ? -1 : static_cast<long> (jack_last_frame_time (client)) - origin;
    }

    Session& session;
};

// Once the session has begun, plays the probe until the program has been heard; from the next cycle on (the
// session's origin), `silenceBefore` samples of silence, then `signal`, then silence. Both outputs alike.
class Player final : public TestClient
{
public:
    Player (const char* serverName, const std::vector<float>& signalToPlay, Session& shared)
        : TestClient ("tavone-test-player", serverName, JackPortIsOutput, shared), signal (signalToPlay)
    {
    }

    ~Player() { deactivate(); }

    int process (jack_nframes_t frames) override
    {
        if (session.heard.load() && session.origin.load() < 0)
            session.origin = static_cast<long> (jack_last_frame_time (client));
        const long done = frameInSession();
        const bool probing = session.go.load() && done < 0;
        for (int c = 0; c < 2; ++c)
        {
            float* out = buffer (c, frames);
            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                if (probing)
                {
                    out[i] = probeLevel * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * probeHz * static_cast<double> (probeSamples.load() + i) / sampleRate));
                    continue;
                }
                const long index = done < 0 ? -1 : done + static_cast<long> (i) - silenceBefore;
                out[i] = index >= 0 && index < static_cast<long> (signal.size()) ? signal[static_cast<size_t> (index)] : 0.0f;
            }
        }
        if (probing)
            probeSamples += frames;
        return 0;
    }

    // How long the probe played before the program was heard.
    std::atomic<jack_nframes_t> probeSamples { 0 };

private:
    const std::vector<float>& signal;
};

// Tells the session when the program's output first sounds, and records both inputs from the session's origin
// into memory sized up front, until it is full.
class Recorder final : public TestClient
{
public:
    Recorder (const char* serverName, size_t length, Session& shared)
        : TestClient ("tavone-test-recorder", serverName, JackPortIsInput, shared), recording (2, std::vector<float> (length))
    {
    }

    ~Recorder() { deactivate(); }

    int process (jack_nframes_t frames) override
    {
        if (session.go.load() && ! session.heard.load())
            for (int c = 0; c < 2; ++c)
            {
                const float* in = buffer (c, frames);
                if (std::any_of (in, in + frames, [] (float x) { return ! juce::exactlyEqual (x, 0.0f); }))
                    session.heard = true;
            }

        const long done = frameInSession();
        if (done < 0)
            return 0;
        if (firstRecorded.load() < 0)
            firstRecorded = done;
        const auto length = static_cast<long> (recording[0].size());
        const long count = std::min<long> (static_cast<long> (frames), length - done);
        for (int c = 0; c < 2 && count > 0; ++c)
            std::copy (buffer (c, frames), buffer (c, frames) + count, recording[static_cast<size_t> (c)].begin() + done);
        framesDone = done + static_cast<long> (frames);
        return 0;
    }

    bool full() const { return framesDone.load() >= static_cast<long> (recording[0].size()); }

    std::vector<std::vector<float>> recording;
    // The first frame recorded, counted from the session's origin: 0 when the recorder ran in the origin's cycle.
    std::atomic<long> firstRecorded { -1 };

private:
    std::atomic<long> framesDone { 0 };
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

// Where `reference` lies in `recording`, near `sent` (where the line entered the server): the cross-correlation
// over a few periods either side decides.
size_t offsetByCrossCorrelation (const std::vector<float>& recording, const std::vector<float>& reference, long sent)
{
    const size_t window = std::min<size_t> (reference.size(), static_cast<size_t> (sampleRate));
    long best = sent;
    double bestScore = -1.0;
    for (long lag = std::max (0L, sent - 4 * period); lag <= sent + 4 * period; ++lag)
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
    // The program's input ports are there to connect to once it has opened the server. That says nothing of
    // whether it plays its input yet: the probe below finds out.
    ASSERT_TRUE (testsupport::waitUntil ([&]
    {
        return jack_port_by_name (probe, (programClient + ":in_2").toRawUTF8()) != nullptr
            && jack_port_by_name (probe, (programClient + ":out_2").toRawUTF8()) != nullptr;
    })) << folder.getChildFile ("program.log").loadFileAsString();
    ASSERT_TRUE (program.isRunning()) << folder.getChildFile ("program.log").loadFileAsString();

    const auto line = [&]
    {
        const auto demo = synthesiseDemoBassLine (sampleRate);
        return std::vector<float> (demo.getReadPointer (0), demo.getReadPointer (0) + lineLength);
    }();
    Session session;
    Player player (serverName.toRawUTF8(), line, session);
    Recorder recorder (serverName.toRawUTF8(), static_cast<size_t> (silenceBefore + lineLength + 16 * period + 4096), session);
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
    session.go = true;
    const bool heard = testsupport::waitUntil ([&] { return session.heard.load() || ! program.isRunning(); });
    const bool recorded = heard && testsupport::waitUntil ([&] { return recorder.full() || ! program.isRunning(); });
    jack_set_freewheel (probe, 0);
    ASSERT_TRUE (heard && session.heard.load()) << "the program's output never sounded while the probe played into it\n"
                                                << folder.getChildFile ("program.log").loadFileAsString();
    ASSERT_TRUE (recorded && recorder.full()) << folder.getChildFile ("program.log").loadFileAsString();
    player.deactivate();
    recorder.deactivate();
    // The recorder runs after the player in every cycle (its input is the program's output), so it recorded the
    // session from the origin's cycle on.
    ASSERT_EQ (recorder.firstRecorded.load(), 0);

    const auto [reference, latency] = render (state, line);
    // Where the player's first sample of the line fell in the recording, by the server's frame clock: both count
    // from the session's origin.
    const long sent = silenceBefore;
    const auto offset = offsetByCrossCorrelation (recorder.recording[0], reference[0], sent);
    const long routing = static_cast<long> (offset) - sent;
    std::cout << "the program's output sounded once the probe had played " << player.probeSamples.load() << " frames; recorded "
              << recorder.recording[0].size() << " frames; the line left the player at " << sent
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
