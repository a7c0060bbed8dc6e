/*
 * Checks the built VST3 plug-in from the host's side: its identity, parameters, bus layouts,
 * latency, saved state, bypass, text entry and editor. One test reads the bundle's JSON
 * description straight from disk; the others load the plug-in through LoadedPlugin and stop at
 * once if no instance came of it. Each makes its own instance, so no parameter value or audio
 * state passes from one test to the next. Parameters are reached by position, in the order that
 * the parameter test pins down, so a reordering there has to be carried into the other tests. The
 * audio tests prepare the plug-in before they read its latency or process a block.
 */
#include "../support/XDisplay.h"
#include "LoadedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <regex>

namespace
{
using testsupport::LoadedPlugin;

const juce::File bundle = testsupport::vst3Bundle();

// The bundle's module description is JSON with trailing commas; drop them to read it with a strict parser.
juce::var readModuleInfo()
{
    const auto text = bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString().toStdString();
    // The captured group puts the white space and the closing bracket back, so that only the comma
    // goes: `[1, 2, ]` becomes `[1, 2 ]`. A missing file loads as empty text, which parses to no
    // object and stops the test at its first assertion.
    return juce::JSON::parse (juce::String (std::regex_replace (text, std::regex (",(\\s*[}\\]])"), "$1")));
}
} // namespace

TEST (Vst3Host, FindsThePlugInUnderItsIdentity)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    EXPECT_EQ (plugin.description.name, "WYV Tavone Bass");
    EXPECT_EQ (plugin.description.manufacturerName, "Mirelsonique");
    EXPECT_EQ (plugin.description.version, "1.0.0");
    EXPECT_EQ (plugin.description.category, "Fx|EQ|Dynamic");
    EXPECT_FALSE (plugin.description.isInstrument);
    EXPECT_EQ (plugin.instance->getName(), "WYV Tavone Bass");
    EXPECT_FALSE (plugin.instance->acceptsMidi());
    EXPECT_FALSE (plugin.instance->producesMidi());
}

TEST (Vst3Host, ModuleInfoCarriesTheClassIdsAndFactoryInfo)
{
    const auto info = readModuleInfo();
    ASSERT_TRUE (info.isObject());
    EXPECT_EQ (info["Name"].toString(), "WYV Tavone Bass");
    EXPECT_EQ (info["Factory Info"]["Vendor"].toString(), "Mirelsonique");
    EXPECT_EQ (info["Factory Info"]["URL"].toString(), "");
    EXPECT_TRUE (static_cast<bool> (info["Factory Info"]["Flags"]["Unicode"]));

    const auto* classes = info["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_GE (classes->size(), 2);

    // Hosts find a plug-in again by its class ID when they open a saved project, so a changed ID
    // would cut existing projects off from it. The entries are taken by position: the processor
    // first, then its controller.
    const auto& processor = classes->getReference (0);
    EXPECT_EQ (processor["CID"].toString(), "ABCDEF019182FAEB4D69726C54766E62");
    EXPECT_EQ (processor["Category"].toString(), "Audio Module Class");
    EXPECT_EQ (processor["SDKVersion"].toString(), "VST 3.8.0");
    EXPECT_EQ (static_cast<int> (processor["Class Flags"]), 0);
    EXPECT_EQ (static_cast<int> (processor["Cardinality"]), 0x7FFFFFFF);

    const auto& controller = classes->getReference (1);
    EXPECT_EQ (controller["CID"].toString(), "ABCDEF011234ABCD4D69726C54766E62");
    EXPECT_EQ (controller["Category"].toString(), "Component Controller Class");
}

TEST (Vst3Host, SeesTwelveParametersAndTheHostBypass)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    const auto& params = plugin.instance->getParameters();
    // Twelve parameters of the plug-in's own, at 0 to 11, and the host's bypass after them at 12.
    // Two of the thirteen are named "Bypass", which is why the host's one is told apart below by
    // its address and not by its name.
    ASSERT_EQ (params.size(), 13);

    const char* names[] = { "Input", "Output", "Low", "Presencia", "Mid", "High", "Sat Type",
                            "Sat Drive", "Sat Mix", "Sat Solo", "Parallel Comp", "Bypass" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;

    auto* hostBypass = plugin.instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, params[12]);
    EXPECT_EQ (hostBypass->getName (100), "Bypass");
    EXPECT_EQ (hostBypass->getValue(), 0.0f);
}

TEST (Vst3Host, AcceptsMonoAndStereoOnly)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin.instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin.instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin.instance->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST (Vst3Host, ReportsTheLatencyAndProcesses)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    plugin.instance->prepareToPlay (48000.0, 512);
    // Four times oversampling (two to the power of the second argument) on two channels. The last
    // argument leaves the latency fractional, so it is rounded to whole samples before the 71
    // others are added. A change to the plug-in's oversampling filter has to be repeated here.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    EXPECT_EQ (plugin.instance->getLatencySamples(), 71 + static_cast<int> (std::lround (reference.getLatencyInSamples())));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        // The phase counts on from block to block (block 1 starts at sample 512), so the sine has
        // no jump at a block's edge. The loudest of the 20 blocks is what counts, because the
        // latency leaves the start of the output without signal.
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (block * 512 + i)));
        plugin.instance->processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (loudest, 0.1f);
    plugin.instance->releaseResources();
}

TEST (Vst3Host, StateSavedAndRestoredThroughTheHost)
{
    LoadedPlugin source;
    ASSERT_NE (source.instance, nullptr);
    auto& params = source.instance->getParameters();
    // Values cross the host interface normalised to 0..1; the remarks beside these lines give what
    // the player sees. The three differ from one another, so values restored to the wrong
    // parameters would show.
    params[3]->setValueNotifyingHost (0.25f);   // PRESENCIA at -5
    params[6]->setValueNotifyingHost (1.0f);    // SAT_TYPE: Moderno
    params[10]->setValueNotifyingHost (0.5f);   // PCOMP_MIX at 5

    juce::MemoryBlock state;
    source.instance->getStateInformation (state);

    LoadedPlugin restored;
    ASSERT_NE (restored.instance, nullptr);
    restored.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    auto& restoredParams = restored.instance->getParameters();
    EXPECT_NEAR (restoredParams[3]->getValue(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (restoredParams[6]->getValue(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (restoredParams[10]->getValue(), 0.5f, 1.0e-6f);
    // This one was not touched in the source, so it has to come back at 0.5 as well: restoring a
    // state must not disturb its neighbours.
    EXPECT_EQ (restoredParams[0]->getValue(), 0.5f);
}

TEST (Vst3Host, BothBypassesDelayTheInputByTheReportedLatency)
{
    for (const bool hostSwitch : { false, true })
    {
        LoadedPlugin plugin;
        ASSERT_NE (plugin.instance, nullptr);
        plugin.instance->prepareToPlay (48000.0, 512);
        const int latency = plugin.instance->getLatencySamples();

        // Position 11 is the plug-in's own switch, while the host's is asked for by its role. Both
        // have to give the same pure delay.
        auto* bypass = hostSwitch ? plugin.instance->getBypassParameter() : plugin.instance->getParameters()[11];
        bypass->setValueNotifyingHost (1.0f);

        // Two silent blocks cover the 0.02 s fade into bypass; then the input leaves exactly `latency` later.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        std::vector<float> input, output;
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 512; ++i)
            {
                // Two blocks are 1024 samples, and the fade of 0.02 s is 960 samples at 48000 Hz,
                // so it is over before the noise begins. The fixed seed gives the same noise on
                // each run.
                const float x = block < 2 ? 0.0f : random.nextFloat() - 0.5f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                input.push_back (x);
            }
            plugin.instance->processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
        }

        // Exact equality on purpose: a bypass that filtered or scaled the signal even slightly
        // would fail. The comparison starts at 1024, after the fade, and the index into the input
        // stays in range as long as the latency is no more than 1024 samples.
        for (size_t i = 1024; i < output.size(); ++i)
            ASSERT_EQ (output[i], input[i - static_cast<size_t> (latency)]) << (hostSwitch ? "host bypass, " : "BYPASS, ") << i;
        // Switching the bypass must not change the reported latency, or a host that compensates
        // for it would have to realign its tracks.
        EXPECT_EQ (plugin.instance->getLatencySamples(), latency);
        plugin.instance->releaseResources();
    }
}

// A host's generic editor given text that makes no number leaves a knob, the voicing choice and a switch where
// they are; numbers and labels are read as always.
TEST (Vst3Host, TextEntryThatIsNoNumberLeavesTheParameterWhereItIs)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    const auto& parameters = plugin.instance->getParameters();
    const int low = 2, satType = 6, bypass = 11;
    for (int i : { low, satType, bypass })
    {
        // The values are set away from 0 first, so that text read as zero would not pass for a
        // parameter left alone. getValueForText only translates text into a normalised value and
        // sets nothing, so "where it is" means that it answers with the current value.
        parameters[i]->setValueNotifyingHost (i == low ? 0.65f : 1.0f);
        EXPECT_EQ (parameters[i]->getValueForText ("nan"), parameters[i]->getValue()) << parameters[i]->getName (32);
    }
    EXPECT_NEAR (parameters[low]->getValueForText ("-5"), 0.25f, 1e-6f);
    EXPECT_EQ (parameters[satType]->getValueForText ("Hard Rock (SansAmp)"), 0.0f);
    EXPECT_EQ (parameters[bypass]->getValueForText ("Off"), 0.0f);
}

// The host opens the plug-in's own editor in a window of its own (a virtual display in the tests).
TEST (Vst3Host, OpensTheEditorInAWindowAtItsDefaultSize)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    ASSERT_TRUE (plugin.instance->hasEditor());

    // The caller owns the editor. It is declared after the plug-in, so it is also destroyed first
    // when an assertion leaves the test early; an editor must not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (testsupport::waitUntilViewable (*editor));
    // A 4:3 view asked for 650 x 487 may settle one pixel narrower.
    EXPECT_NEAR (editor->getWidth(), 650, 1);
    EXPECT_EQ (editor->getHeight(), 487);

    // Closing: the plug-in's view is detached before the host's window goes, as hosts do.
    editor.reset();
}
