#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The plug-in's LV2 description as hosts read it, completed after the framework has written it: the factory
// presets in a file of the bundle (presets.ttl) that the manifest names, instead of the processor's one unnamed
// program; a maker without empty web and mail addresses (an empty IRI would resolve to the file's own address);
// and the licence. Each function gives the same text when run on its own result again.
namespace tavone::presets
{
struct Lv2Preset
{
    juce::String name;
    juce::String description;
    // The processor's saved state, as the plug-in stores it itself.
    juce::MemoryBlock state;
};

inline constexpr const char* lv2PresetsFileName = "presets.ttl";

// A preset's URI: the plug-in's URI, then "preset:" and the name in lower case with hyphens ("Slap Pop" ->
// "...:preset:slap-pop"), so that a project that names a preset still finds it after presets are added.
juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& presetName);

// presets.ttl: each preset with its name, its description and the state that the framework's LV2 wrapper
// restores (the saved state in the framework's base-64 form, under the plug-in's "StateString" key).
juce::String makeLv2PresetsTtl (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

// The manifest without the framework's program presets and with a declaration of each factory preset.
// Nothing when the manifest does not describe the plug-in.
std::optional<juce::String> withFactoryPresets (const juce::String& manifest, const juce::String& pluginUri,
                                                const std::vector<Lv2Preset>& presets);

// dsp.ttl without empty maker addresses and with the licence after the description. Nothing when the text
// has no description of the plug-in to complete.
std::optional<juce::String> withMakerAndLicence (const juce::String& dspTtl, const juce::String& licenceUri);
} // namespace tavone::presets
