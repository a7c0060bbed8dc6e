// The built LV2 bundle as an LV2 host loads it: through lilv, the library most Linux hosts are built on, with
// a world that holds only this bundle. Its output is compared with the processor run directly.
#include "BuiltOrInstalled.h"
#include "PluginProcessor.h"
#include "../../Source/presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
// The LV2 headers the framework brings (found first on this target's include path) trip one warning of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string pluginUri = TAVONE_LV2_URI;
// The length of each audio buffer, the limit announced to the plug-in and the size the direct
// processor is prepared with. blockSize must not exceed it, since run() copies up to blockSize
// samples into those buffers.
constexpr uint32_t maxBlockLength = 512;
constexpr int blockSize = 480;     // the host's blocks need not be powers of two

// The host's URI <-> URID table, as every LV2 host keeps one.
class UridMap
{
public:
    // Gives a URI the same ID on every call. emplace leaves a known URI's entry alone; a new one
    // gets the count so far plus one, so the first URI is 1 and the second 2. Zero is not handed
    // out, as LV2 keeps it for "no ID".
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
        // Only a new URI is appended, which keeps uris[id - 1] the text of `id`.
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    // IDs start at 1, so ID 3 reads uris[2]. Zero and IDs beyond the last one given out return
    // null.
    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // The C callbacks find the table again through `this` as their handle, so the object must stay
    // at its address while a plug-in holds the feature.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// A lilv world with only the bundle under test loaded (the build's, or an installed copy), and the plug-in found
// in it by its URI.
struct Lv2World
{
    Lv2World()
    {
        const auto folder = testsupport::builtOrInstalled ("TAVONE_LV2_BUNDLE", TAVONE_LV2_BUNDLE);
        // The closing slash makes this the URI of a directory, which lilv expects of a bundle and
        // against which the relative file names in the manifest are resolved.
        const auto bundleUri = "file://" + folder.getFullPathName().toStdString() + "/";
        LilvNode* bundle = lilv_new_uri (world, bundleUri.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, pluginUri.c_str());
        // Belongs to the world and is not freed here. It stays null if the bundle did not load or
        // doesn't hold this URI, so the tests assert it before use.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    // Frees what `plugin` points to as well. An Lv2Instance must be gone by then, which the tests
    // ensure by declaring it after the world.
    ~Lv2World() { lilv_world_free (world); }

    // Owns one lilv node and frees it at the end of its scope. Copying is deleted because two
    // owners would free the same node twice. A null node is allowed and means that lilv found no
    // value.
    struct Node
    {
        explicit Node (LilvNode* n) : node (n) {}
        ~Node() { lilv_node_free (node); }
        Node (const Node&) = delete;
        Node& operator= (const Node&) = delete;
        LilvNode* node;
    };

    // Returns a fresh object without a copy or move, so the deleted copy constructor is no
    // obstacle. Used as a temporary in a call, the node lives until that whole statement ends.
    Node uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }

    // The one value of `property` for `subject` (loaded from any file of the bundle), as text, or nothing.
    std::optional<std::string> valueOf (const std::string& subject, const std::string& property) const
    {
        const auto s = uri (subject);
        const auto p = uri (property);
        // The null object is the wildcard: lilv returns whatever value completes the statement.
        const Node value (lilv_world_get (world, s.node, p.node, nullptr));
        if (value.node == nullptr)
            return std::nullopt;
        return std::string (lilv_node_as_string (value.node));
    }

    // Each factory preset the world relates to the plug-in: URI and label, as a host's preset menu lists them.
    std::map<std::string, std::string> presets() const
    {
        std::map<std::string, std::string> found;
        const auto presetClass = uri (LV2_PRESETS__Preset);
        const auto label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.node);
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            // A preset's label can stand in a file the manifest only refers to, so that resource
            // has to be loaded before the label is searched for. The loaded statements stay in the
            // world, where later queries find them too.
            lilv_world_load_resource (world, preset);
            LilvNodes* labels = lilv_world_find_nodes (world, preset, label.node, nullptr);
            // Exactly one label counts. None or several are recorded as empty text, so the preset
            // still appears in the map but matches no real name.
            found[lilv_node_as_uri (preset)] = lilv_nodes_size (labels) == 1 ? lilv_node_as_string (lilv_nodes_get_first (labels)) : "";
            lilv_nodes_free (labels);
        }
        lilv_nodes_free (related);
        return found;
    }

    // Returns the first match in URI order, or an empty string if no label matches. The call to
    // presets() also loads every preset's resource, which the callers rely on when they then read
    // a comment or a state by this URI.
    std::string presetUri (const std::string& name) const
    {
        for (const auto& [uri, label] : presets())
            if (label == name)
                return uri;
        return {};
    }

    // Created before the constructor's body runs, which needs it for its first lilv call.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    // Kept with the world so that every instance and every lilv state made in a test shares the
    // same IDs.
    UridMap urids;
};

using Stereo = std::array<std::vector<float>, 2>;

// A test signal with content across the spectrum, loud enough to reach the saturation and the compressors.
Stereo testSignal (double sampleRate, float level, size_t length)
{
    Stereo signal { std::vector<float> (length), std::vector<float> (length) };
    // The fixed seed makes the noise, and so the whole signal, the same on every run of the tests.
    juce::Random random (7);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // The two channels get different tones, and only the left has noise, so swapped or merged
        // channels would show in a comparison. The left peaks at no more than 0.6 + 0.25 + 0.05 =
        // 0.9 of `level`, the right at 0.8, so a level of 0.5 stays within 0.45.
        signal[0][i] = level * static_cast<float> (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                                   + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1250.0 * t))
                       + 0.05f * level * noise;
        signal[1][i] = level * static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.4 * t + 0.3)
                                                   + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 4100.0 * t));
    }
    return signal;
}

Stereo silence (size_t length)
{
    return { std::vector<float> (length), std::vector<float> (length) };
}

// A parameter change in the host's atom sequence: before the block it belongs to.
struct ParameterChange
{
    // Counted from zero within one call of run(). With blocks of 480 samples, 10 means the change
    // holds from sample 4800 on.
    size_t beforeBlock;
    const char* id;
    // In the parameter's own units, not the 0 to 1 range; DirectProcessor::set does that
    // conversion for the direct run.
    float value;
};

// An instance of the plug-in as an LV2 host runs one: every port connected, the host's options and features.
class Lv2Instance
{
public:
    // The features and options are member initialisers, so they are complete before this body
    // passes them to lilv. If instantiation fails, nothing is connected and loaded() returns
    // false; the other methods need a loaded instance.
    Lv2Instance (Lv2World& w, double sampleRate) : world (w)
    {
        instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        // Finds ports by symbol, so the test doesn't depend on their order in the bundle. A
        // missing symbol gives UINT32_MAX, which is no port's index.
        const auto portIndex = [this] (const char* symbol)
        {
            const LilvNode* sym = lilv_new_string (world.world, symbol);
            const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin, sym);
            lilv_node_free (const_cast<LilvNode*> (sym));
            return port != nullptr ? lilv_port_get_index (world.plugin, port) : UINT32_MAX;
        };
        for (size_t c = 0; c < 2; ++c)
        {
            // The ports are connected once, to members whose addresses stay fixed, so run() copies
            // samples in and out instead of reconnecting for each block. Symbols count from 1:
            // channel 0 is audio_in_1.
            lilv_instance_connect_port (instance, portIndex (("audio_in_" + std::to_string (c + 1)).c_str()), audioIn[c].data());
            lilv_instance_connect_port (instance, portIndex (("audio_out_" + std::to_string (c + 1)).c_str()), audioOut[c].data());
        }
        lilv_instance_connect_port (instance, portIndex ("in"), atomIn.data());
        lilv_instance_connect_port (instance, portIndex ("out"), atomOut.data());
        lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            // LV2 wants an active instance deactivated before it is freed, and the flag also
            // covers a test that ends early on a failed assertion.
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool loaded() const { return instance != nullptr; }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    void deactivate()
    {
        lilv_instance_deactivate (instance);
        active = false;
    }

    // Runs `input` through in the host's blocks, with the parameter changes in the atom input.
    Stereo run (const Stereo& input, const std::vector<ParameterChange>& changes = {})
    {
        Stereo output { std::vector<float> (input[0].size()), std::vector<float> (input[0].size()) };
        size_t block = 0;
        for (size_t start = 0; start < input[0].size(); start += blockSize, ++block)
        {
            // The last block may be shorter. At 44100 samples there are 91 blocks of 480, which
            // make 43680, and a final one of 420.
            const auto n = std::min<size_t> (blockSize, input[0].size() - start);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (input[c].begin() + static_cast<long> (start), n, audioIn[c].begin());
            // Both atom buffers are set up anew for each block. Otherwise an old parameter change
            // would be sent again, and the output buffer would offer only the size left from the
            // plug-in's last write.
            writeAtomInput (block, changes);
            prepareAtomOutput();
            lilv_instance_run (instance, static_cast<uint32_t> (n));
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (audioOut[c].begin(), n, output[c].begin() + static_cast<long> (start));
        }
        return output;
    }

    // Applies a state (a preset) as a host does, through lilv's state API.
    void restore (const LilvState* state)
    {
        // No callback for port values is passed, so only the state's properties reach the plug-in,
        // through its own state interface.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
    }

    // The plug-in's own saved state, as it stores it for a host: the processor's state block.
    juce::MemoryBlock savedState()
    {
        // An instance without the state interface yields an empty block.
        const auto* stateInterface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        juce::MemoryBlock block;
        if (stateInterface == nullptr)
            return block;

        // The store callback must be a plain C function pointer, so its lambda can't capture
        // anything. The key to look for and the block to fill travel through the handle instead.
        struct Saved
        {
            LV2_URID key;
            juce::MemoryBlock* block;
        } saved { world.urids.map ((pluginUri + ":StateString").c_str()), &block };
        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            auto* into = static_cast<Saved*> (handle);
            // The stored size counts the closing null, hence the 1 taken off. The text is JUCE's
            // own base64 form, a byte count and a dot before the characters, so it needs this
            // decoder. Other keys are passed over and still report success, which lets the save go
            // on.
            if (key == into->key)
                into->block->fromBase64Encoding (juce::String::fromUTF8 (static_cast<const char*> (value), static_cast<int> (size) - 1));
            return LV2_STATE_SUCCESS;
        };
        stateInterface->save (lilv_instance_get_handle (instance), store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        return block;
    }

    // The plug-in writes this port during run(). Starting at -1 keeps a port that was never
    // written from passing as a latency of zero.
    float latency = -1.0f;

private:
    // Builds the block's sequence from the start of the buffer. A block with no changes still gets
    // a valid, empty sequence, not leftover bytes.
    void writeAtomInput (size_t block, const std::vector<ParameterChange>& changes)
    {
        auto& map = world.urids;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (atomIn[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& change : changes)
        {
            if (change.beforeBlock != block)
                continue;
            // Every change is stamped at frame 0, so it applies from the block's first sample.
            // That matches DirectProcessor::run, which sets its values before it processes the
            // same block.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
            // The property is the plug-in's URI, a colon and the parameter's ID, so the one for
            // LOW ends in ":LOW".
            lv2_atom_forge_urid (&forge, map.map ((pluginUri + ":" + change.id).c_str()));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, change.value);
            // Frames close in the reverse order of opening: each object before the sequence that
            // holds it.
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // A host hands the output sequence over empty, its size the space the plug-in may write.
    void prepareAtomOutput()
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (atomOut.data());
        // An atom's size leaves out its own header: 1024 elements of 8 bytes are 8192, less 8 for
        // the header gives 8184.
        atom->size = static_cast<uint32_t> (atomOut.size() * sizeof (atomOut[0]) - sizeof (LV2_Atom));
        atom->type = world.urids.map (LV2_ATOM__Chunk);
    }

    Lv2World& world;
    // The option below holds this member's address, and the features hold addresses of further
    // members. The order of declaration matters, as do the object's fixed place in memory and a
    // world that outlives it.
    int32_t maxBlock = static_cast<int32_t> (maxBlockLength);
    // The second, zeroed entry marks the end of the list, since no length is passed along.
    std::array<LV2_Options_Option, 2> options { {
        { LV2_OPTIONS_INSTANCE, 0, world.urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), world.urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    } };
    LV2_Feature mapFeature { LV2_URID__map, &world.urids.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &world.urids.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    LV2_Feature boundedBlockFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null pointer ends the list for lilv and the plug-in. The same list serves for
    // instantiation, restoring and saving.
    std::array<const LV2_Feature*, 5> features { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockFeature, nullptr };

    LilvInstance* instance = nullptr;
    bool active = false;
    std::array<std::array<float, maxBlockLength>, 2> audioIn {}, audioOut {};
    std::array<uint64_t, 1024> atomIn {}, atomOut {};     // 8-byte aligned, as atoms must be
    // Held constant for every run: not free-wheeling, and the plug-in enabled, so its processing
    // is what gets compared.
    float freeWheeling = 0.0f, enabled = 1.0f;
};

// The processor itself, run on the same signal in the same blocks, given the same values.
class DirectProcessor
{
public:
    // Prepared for the same maximum of 512 that the LV2 instance is told, although the blocks that
    // follow have at most 480 samples.
    explicit DirectProcessor (double sampleRate) { processor.prepareToPlay (sampleRate, static_cast<int> (maxBlockLength)); }

    void set (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The processor takes values from 0 to 1, so the value in real units is converted through
        // the parameter's range first. `id` must name an existing parameter.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void apply (const tavone::presets::FactoryPreset& preset) { tavone::presets::applyFactoryPreset (processor, preset); }

    Stereo run (const Stereo& input, const std::vector<ParameterChange>& changes = {})
    {
        // The processor works in place, so the input is copied once and each block is then a view
        // into that copy.
        Stereo output = input;
        juce::MidiBuffer midi;
        size_t block = 0;
        for (size_t start = 0; start < input[0].size(); start += blockSize, ++block)
        {
            // Blocks are counted as in Lv2Instance::run, so a list of changes given to both takes
            // effect at the same sample.
            for (const auto& change : changes)
                if (change.beforeBlock == block)
                    set (change.id, change.value);
            const auto n = std::min<size_t> (blockSize, input[0].size() - start);
            float* channels[] { output[0].data() + start, output[1].data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, static_cast<int> (n));
            processor.processBlock (buffer, midi);
        }
        return output;
    }

    // Public so that a test can prepare it again in the middle of a run.
    TavoneBassAudioProcessor processor;
};

float peakOf (const Stereo& signal)
{
    float peak = 0.0f;
    for (const auto& channel : signal)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

// The loop takes its length from `a`, so `b` must be at least as long.
float largestDifference (const Stereo& a, const Stereo& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]));
    return largest;
}

// The same samples as the processor's, within a millionth of the output's peak.
void expectSameOutput (const Stereo& lv2, const Stereo& direct)
{
    const float peak = peakOf (direct);
    // Keeps two silent outputs from passing as equal. With a peak of 0.5 the tolerance below is
    // 0.0000005. A failed assertion leaves only this function, and the calling test goes on.
    ASSERT_GT (peak, 0.01f);
    EXPECT_LE (largestDifference (lv2, direct), 1.0e-6f * peak);
}

// The twelve values of a saved state, read back by a processor of its own.
std::array<float, 12> valuesOf (const juce::MemoryBlock& state)
{
    // A new processor for each state, so nothing from an earlier one can stand in for a missing
    // value. The values come out in parameterOrder, the order in which the presets are compared
    // with them.
    TavoneBassAudioProcessor reader;
    reader.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    std::array<float, 12> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = reader.parameters.getRawParameterValue (tavone::presets::parameterOrder[i])->load();
    return values;
}

std::array<float, 12> valuesOf (const tavone::presets::FactoryPreset& preset)
{
    std::array<float, 12> values {};
    std::copy (preset.values.begin(), preset.values.end(), values.begin());
    return values;
}

TEST (Lv2Host, FindsThePlugInWithItsMetadata)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);

    const Lv2World::Node name (lilv_plugin_get_name (world.plugin));
    EXPECT_STREQ (lilv_node_as_string (name.node), "WYV Tavone Bass");
    const Lv2World::Node maker (lilv_plugin_get_author_name (world.plugin));
    ASSERT_NE (maker.node, nullptr);
    EXPECT_STREQ (lilv_node_as_string (maker.node), "Mirelsonique");
    // The maker has no website or mailbox: none must be made up from the file's own address.
    const Lv2World::Node email (lilv_plugin_get_author_email (world.plugin));
    const Lv2World::Node homepage (lilv_plugin_get_author_homepage (world.plugin));
    // The text after the comparison is evaluated only if it fails, that is, when there is a node
    // to print.
    EXPECT_EQ (email.node, nullptr) << lilv_node_as_string (email.node);
    EXPECT_EQ (homepage.node, nullptr) << lilv_node_as_string (homepage.node);

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (world.plugin))), LV2_CORE__Plugin);
    EXPECT_EQ (world.valueOf (pluginUri, "http://usefulinc.com/ns/doap#license"), "http://spdx.org/licenses/" TAVONE_LICENSE_SPDX);
    const auto description = world.valueOf (pluginUri, "http://usefulinc.com/ns/doap#description");
    ASSERT_TRUE (description.has_value());
    EXPECT_NE (*description, "WYV Tavone Bass");
    EXPECT_NE (description->find ("Bass-guitar effect"), std::string::npos) << *description;

    const auto inputClass = world.uri (LV2_CORE__InputPort), outputClass = world.uri (LV2_CORE__OutputPort);
    const auto audioClass = world.uri (LV2_CORE__AudioPort);
    // Counts the ports that belong to both classes at once; the null ends the variable argument
    // list.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (world.plugin, inputClass.node, audioClass.node, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (world.plugin, outputClass.node, audioClass.node, nullptr), 2u);
    EXPECT_TRUE (lilv_plugin_has_latency (world.plugin));
    // Asks the plug-in's description which port reports latency, then checks that it carries the
    // symbol Lv2Instance connects.
    const auto latencyPort = lilv_plugin_get_latency_port_index (world.plugin);
    const LilvNode* latencySymbol = lilv_port_get_symbol (world.plugin, lilv_plugin_get_port_by_index (world.plugin, latencyPort));
    EXPECT_STREQ (lilv_node_as_string (latencySymbol), "latency");
}

TEST (Lv2Host, NoStatementOfTheBundlePointsAtOneOfItsFiles)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    world.presets();     // loads presets.ttl too

    // Every object of every statement about the plug-in and its maker: none is a file: IRI but the binary.
    LilvNodes* maintainers = lilv_world_find_nodes (world.world, lilv_plugin_get_uri (world.plugin),
                                                    world.uri ("http://usefulinc.com/ns/doap#maintainer").node, nullptr);
    ASSERT_EQ (lilv_nodes_size (maintainers), 1u);
    const LilvNode* maintainer = lilv_nodes_get_first (maintainers);
    for (const char* property : { "http://xmlns.com/foaf/0.1/homepage", "http://xmlns.com/foaf/0.1/mbox" })
    {
        // Searches from the node itself, because a maintainer may be a blank node with no URI that
        // valueOf could take. That node belongs to `maintainers`, which is therefore freed only
        // after the loop.
        LilvNodes* values = lilv_world_find_nodes (world.world, maintainer, world.uri (property).node, nullptr);
        EXPECT_EQ (lilv_nodes_size (values), 0u) << property;
        lilv_nodes_free (values);
    }
    lilv_nodes_free (maintainers);
}

TEST (Lv2Host, ListsExactlyTheTenFactoryPresetsByName)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);

    // Multisets ignore order but keep duplicates, so a name listed twice fails as surely as a
    // missing one. A preset without a single label enters as empty text and fails too.
    std::multiset<std::string> listed, expected;
    for (const auto& [uri, label] : world.presets())
        listed.insert (label);
    for (const auto& preset : tavone::presets::factoryPresets)
        expected.insert (preset.name);
    EXPECT_EQ (listed, expected);

    const auto uri = world.presetUri ("Slap Pop");
    EXPECT_EQ (uri, pluginUri + ":preset:slap-pop");
    // This finds the comment because presetUri has just loaded the preset's resource into the
    // world.
    EXPECT_EQ (world.valueOf (uri, "http://www.w3.org/2000/01/rdf-schema#comment"), tavone::presets::findFactoryPreset ("Slap Pop")->description);
}

struct LatencyCase
{
    double sampleRate;
    // In samples at that rate, compared exactly.
    float latency;
};

class Lv2HostAtRate : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (Lv2HostAtRate, ReportsItsLatencyAndSoundsAsTheProcessor)
{
    const auto [sampleRate, latency] = GetParam();
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    Lv2Instance instance (world, sampleRate);
    ASSERT_TRUE (instance.loaded());
    instance.activate();

    // One second of signal, since the length equals the sample rate.
    const auto input = testSignal (sampleRate, 0.5f, static_cast<size_t> (sampleRate));
    const auto output = instance.run (input);
    EXPECT_EQ (instance.latency, latency);

    DirectProcessor direct (sampleRate);
    // The outputs are compared sample by sample with no shift, so the LV2 plug-in must delay the
    // sound exactly as the processor does.
    expectSameOutput (output, direct.run (input));
}

INSTANTIATE_TEST_SUITE_P (Rates, Lv2HostAtRate, testing::Values (LatencyCase { 48000.0, 131.0f }, LatencyCase { 44100.0, 125.0f }),
                          [] (const auto& test) { return std::to_string (static_cast<int> (test.param.sampleRate)) + "Hz"; });

TEST (Lv2Host, EachPresetAppliedThroughLilvSoundsAndSavesAsItsValues)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    const auto input = testSignal (48000.0, 0.5f, 24000);

    for (const auto& preset : tavone::presets::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        // Has to come before the state is read: looking up the name also loads the preset's
        // resource, from which lilv builds the state.
        const auto uri = world.presetUri (preset.name);
        ASSERT_FALSE (uri.empty());
        LilvState* state = lilv_state_new_from_world (world.world, &world.urids.mapFeature, world.uri (uri).node);
        ASSERT_NE (state, nullptr);

        // A new instance for each preset, so no values or sound carry over from the one before.
        Lv2Instance instance (world, 48000.0);
        ASSERT_TRUE (instance.loaded());
        instance.activate();
        instance.restore (state);
        lilv_state_free (state);
        EXPECT_EQ (valuesOf (instance.savedState()), valuesOf (preset));

        DirectProcessor direct (48000.0);
        // Applied after preparation, just as the instance was restored after activation, so both
        // take on the values at the same point.
        direct.apply (preset);
        expectSameOutput (instance.run (input), direct.run (input));
    }
}

// A preset whose state the plug-in cannot read, in the form a host reads it from a file.
std::string presetWithState (const std::string& stateText)
{
    // The text goes unescaped into a quoted Turtle literal, so it must hold no quotes, backslashes
    // or line breaks.
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "<urn:test:broken> a pset:Preset ;\n"
           "\tlv2:appliesTo <" + pluginUri + "> ;\n"
           "\tstate:state [ <" + pluginUri + ":StateString> \"" + stateText + "\" ] .\n";
}

TEST (Lv2Host, APresetStateThePlugInCannotReadChangesNothing)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    const auto& slapPop = *tavone::presets::findFactoryPreset ("Slap Pop");

    // Encodes properly but holds no state, so it gets past the base64 step. The 17 bytes are the
    // text without its closing null.
    juce::MemoryBlock notAState;
    notAState.append ("not a saved state", 17);
    // Besides what is no state at all, counts before the dot that the text cannot hold: a negative one (a size
    // near 2^64 to the framework's decoder) and a huge one (gigabytes for a few characters).
    for (const auto& broken : { std::string ("!! not base64 !!"), notAState.toBase64Encoding().toStdString(), std::string(),
                                std::string ("-467.VMjLgnb....O+fWarAhckI1bo8l"), std::string ("2000000000.VMjLgnb") })
    {
        SCOPED_TRACE (broken);
        Lv2Instance instance (world, 48000.0);
        ASSERT_TRUE (instance.loaded());
        instance.activate();
        // A known preset goes in first. Were the defaults left in place, a broken state that reset
        // everything would look the same as one that was ignored.
        LilvState* preset = lilv_state_new_from_world (world.world, &world.urids.mapFeature, world.uri (world.presetUri (slapPop.name)).node);
        instance.restore (preset);
        lilv_state_free (preset);

        LilvState* state = lilv_state_new_from_string (world.world, &world.urids.mapFeature, presetWithState (broken).c_str());
        // The Turtle itself is valid and only the stored text is unusable, so lilv must still
        // build a state to hand over.
        ASSERT_NE (state, nullptr);
        instance.restore (state);
        lilv_state_free (state);
        EXPECT_EQ (valuesOf (instance.savedState()), valuesOf (slapPop));
    }
}

// Reactivation is a host's reset: the plug-in starts from silence and sounds as the processor does after a
// new preparation at the same values (the parallel compressor fading in from rest, the gains where they were).
TEST (Lv2Host, AReactivatedPlugInSoundsAsAFreshlyPreparedProcessor)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    Lv2Instance instance (world, 48000.0);
    ASSERT_TRUE (instance.loaded());
    // A setting with every path busy: saturation, both compressors, the tone stages and the limiter.
    const auto& preset = *tavone::presets::findFactoryPreset ("Moderno Fuzz Wall");
    LilvState* state = lilv_state_new_from_world (world.world, &world.urids.mapFeature, world.uri (world.presetUri (preset.name)).node);
    // Restored before the first activation here, unlike in the preset test, so that order is
    // covered too.
    instance.restore (state);
    lilv_state_free (state);

    const auto loud = testSignal (48000.0, 1.0f, 48000);
    const auto signal = testSignal (48000.0, 0.5f, 24000);
    instance.activate();
    // Only fills the filters and compressors with signal; the output is discarded.
    instance.run (loud);
    instance.deactivate();
    instance.activate();
    // Ten blocks of silence must come out as exact zeros, so any tail left from the loud run
    // fails.
    EXPECT_EQ (peakOf (instance.run (silence (4800))), 0.0f);
    const auto afterReactivation = instance.run (signal);

    DirectProcessor direct (48000.0);
    direct.apply (preset);
    // Goes through the same history as the instance: loud signal, new preparation in place of
    // reactivation, the same silence, then the signal compared.
    direct.run (loud);
    direct.processor.prepareToPlay (48000.0, static_cast<int> (maxBlockLength));
    direct.run (silence (4800));
    expectSameOutput (afterReactivation, direct.run (signal));
}

TEST (Lv2Host, AParameterSetThroughTheAtomPortChangesTheSoundAsTheProcessors)
{
    Lv2World world;
    ASSERT_NE (world.plugin, nullptr);
    Lv2Instance instance (world, 48000.0);
    ASSERT_TRUE (instance.loaded());
    instance.activate();

    const auto input = testSignal (48000.0, 0.25f, 24000);
    // The 24000 samples make 50 blocks, so the changes fall at samples 4800 and 9600, with sound
    // before, between and after them.
    const std::vector<ParameterChange> changes { { 10, "LOW", 8.0f }, { 20, "HIGH", -6.0f } };
    const auto output = instance.run (input, changes);

    DirectProcessor direct (48000.0);
    expectSameOutput (output, direct.run (input, changes));
    DirectProcessor unchanged (48000.0);
    // The changed output must differ from an unchanged run by more than a hundredth of its peak,
    // which shows that the changes could be heard at all.
    EXPECT_GT (largestDifference (output, unchanged.run (input)), 0.01f * peakOf (output));
}
} // namespace
