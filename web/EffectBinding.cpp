// The effect as a WebAssembly module: plain C functions over one effect instance and its channel buffers, for the
// product page's audio worklet, its renderer in a worker and its Web Audio Module. The page writes the controls and
// the input into the module's memory, calls a process function and reads the output and the meters back.
#include "chain/Effect.h"
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <new>

namespace
{
using tavone::chain::Controls;

struct Instance
{
    double sampleRate;
    int maxChunk;
    int numChannels;
    tavone::chain::Effect effect;
    tavone::dsp::ChannelBuffer channels;
    // In the hosts' order (ParamIDs::all), as the page sets them.
    std::array<float, 12> controls {};

    Controls currentControls() const noexcept
    {
        return Controls::inHostOrder ([this] (size_t index) { return controls[index]; });
    }

    tavone::dsp::ChannelSpan span (int numSamples) noexcept
    {
        return channels.span (static_cast<size_t> (numChannels), static_cast<size_t> (numSamples));
    }
};

const tavone::presets::FactoryPreset* presetAt (int index)
{
    return index >= 0 && static_cast<size_t> (index) < std::size (tavone::presets::factoryPresets) ? &tavone::presets::factoryPresets[index]
                                                                                                 : nullptr;
}
} // namespace

extern "C"
{
// A new effect for `numChannels` (1 or 2) at `sampleRate`, taking up to `maxChunk` samples a call, every control at
// rest; null when memory runs out.
__attribute__ ((used)) Instance* tavone_create (double sampleRate, int maxChunk, int numChannels)
{
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0) || maxChunk < 1 || numChannels < 1 || numChannels > 2)
        return nullptr;

    auto instance = std::unique_ptr<Instance> (new (std::nothrow) Instance { sampleRate, maxChunk, numChannels, {}, {}, {} });
    if (instance == nullptr)
        return nullptr;
    instance->channels.allocate (static_cast<size_t> (numChannels), static_cast<size_t> (maxChunk));
    instance->effect.prepare ({ sampleRate, maxChunk }, numChannels);
    instance->effect.reset (instance->currentControls());
    return instance.release();
}

__attribute__ ((used)) void tavone_destroy (Instance* instance)
{
    delete instance;
}

// Where the twelve controls live, in the hosts' order: the page writes knob positions there.
__attribute__ ((used)) float* tavone_controls (Instance* instance)
{
    return instance->controls.data();
}

// Where channel `c`'s samples live: the input before a call, the output after it; null for a channel it has not.
__attribute__ ((used)) float* tavone_channel (Instance* instance, int c)
{
    return c >= 0 && c < instance->numChannels ? instance->channels.channel (static_cast<size_t> (c)) : nullptr;
}

__attribute__ ((used)) int tavone_latency (const Instance* instance)
{
    return instance->effect.getLatencySamples();
}

// Runs `numSamples` (up to the instance's chunk size) in place through the effect, with the controls as written.
__attribute__ ((used)) void tavone_process (Instance* instance, int numSamples)
{
    instance->effect.processChunk (instance->span (numSamples), instance->currentControls(), false);
}

// The start of a render that lines up with its input, as the renderer starts one: prepared, a chunk of silence with
// the controls as written (so that the gains stand at them rather than fading in), prepared again and reset.
__attribute__ ((used)) void tavone_start_render (Instance* instance)
{
    auto& effect = instance->effect;
    const tavone::chain::PrepareSpec spec { instance->sampleRate, instance->maxChunk };
    effect.prepare (spec, instance->numChannels);
    effect.reset (instance->currentControls());
    for (int c = 0; c < instance->numChannels; ++c)
        std::fill (instance->channels.channel (static_cast<size_t> (c)), instance->channels.channel (static_cast<size_t> (c)) + instance->maxChunk, 0.0f);
    effect.processChunk (instance->span (instance->maxChunk), instance->currentControls(), false);
    effect.prepare (spec, instance->numChannels);
    effect.reset (instance->currentControls());
}

// The meters: level in dB and clip flag after the input gain (`which` 0) and after the output gain (1).
__attribute__ ((used)) float tavone_meter_level (const Instance* instance, int which)
{
    return (which == 0 ? instance->effect.inputMeter : instance->effect.outputMeter).levelDb.load (std::memory_order_relaxed);
}

__attribute__ ((used)) int tavone_meter_clipping (const Instance* instance, int which)
{
    return (which == 0 ? instance->effect.inputMeter : instance->effect.outputMeter).clipping.load (std::memory_order_relaxed) ? 1 : 0;
}

// The factory presets: how many, each one's name and description, and its twelve values in the hosts' order (null
// for an index past them).
__attribute__ ((used)) int tavone_preset_count()
{
    return static_cast<int> (std::size (tavone::presets::factoryPresets));
}

__attribute__ ((used)) const char* tavone_preset_name (int index)
{
    const auto* preset = presetAt (index);
    return preset != nullptr ? preset->name : nullptr;
}

__attribute__ ((used)) const char* tavone_preset_description (int index)
{
    const auto* preset = presetAt (index);
    return preset != nullptr ? preset->description : nullptr;
}

__attribute__ ((used)) const float* tavone_preset_values (int index)
{
    const auto* preset = presetAt (index);
    return preset != nullptr ? preset->values.data() : nullptr;
}
}
