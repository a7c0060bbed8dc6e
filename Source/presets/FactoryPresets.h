#pragma once

#include "../chain/ControlRanges.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

// The factory presets: what a bass player reaches for first. Values are knob positions, as on the panel and in
// the host: the gains and tone controls -10..10, drive and the mixes 0..10, the voicing 0 (Hard Rock) or
// 1 (Moderno), the switches 0 or 1. Each preset sets all twelve, so it sounds the same whatever came before.
namespace tavone::presets
{
struct FactoryPreset
{
    const char* name;
    const char* description;
    // IN_GAIN, OUT_GAIN, LOW, PRESENCIA, MID, HIGH, SAT_TYPE, SAT_DRIVE, SAT_MIX, SAT_SOLO, PCOMP_MIX, BYPASS
    std::array<float, 12> values;
};

inline constexpr std::array<const char*, 12> parameterOrder { ParamIDs::inGain, ParamIDs::outGain, ParamIDs::low, ParamIDs::presencia,
                                                              ParamIDs::mid, ParamIDs::high, ParamIDs::satType, ParamIDs::satDrive,
                                                              ParamIDs::satMix, ParamIDs::satSolo, ParamIDs::pcompMix, ParamIDs::bypass };

// clang-format off
inline constexpr FactoryPreset factoryPresets[] {
    //                                                                                       IN   OUT  LOW  PRES  MID  HIGH TYPE DRV  MIX SOLO COMP BYP
    { "Clean DI Glue",     "A transparent DI: flat tone, a little parallel compression to even the notes out.",
                                                                                           {  0,  -1,   0,   0,   0,   0,   0,   0,   0,  0,   3,   0 } },
    { "Warm Fingerstyle",  "Round and soft for fingers: more low end, tamed highs, a trace of warm grit.",
                                                                                           {  1,  -1,   3,  -2,   1,  -3,   0,   2,   2,  0,   3,   0 } },
    { "Pick Attack",       "Brings out the pick: presence and top end, Moderno grit underneath, firm compression.",
                                                                                           {  1,  -4,   1,   4,   2,   3,   1,   3,   2,  0,   4,   0 } },
    { "Slap Pop",          "Scooped mids, deep lows and bright pops for slap, with the transients kept in check.",
                                                                                           {  0,  -4,   4,   5,  -4,   4,   1,   1,   1,  0,   5,   0 } },
    { "Hard Rock Grit",    "The Hard Rock voicing at a gentle drive, blended under the clean signal.",
                                                                                           {  1,  -2,   2,   1,   2,   0,   0,   3,   3,  0,   2,   0 } },
    { "Hard Rock Roar",    "The Hard Rock voicing driven hard and mixed well forward for big riffs.",
                                                                                           {  2,  -4,   2,   1,   3,   1,   0,   8,   6,  0,   2,   0 } },
    { "Moderno Growl",     "The Moderno voicing at a gentle drive: modern clank and growl with the lows intact.",
                                                                                           {  1,  -2,   1,   2,   0,   2,   1,   4,   3,  0,   3,   0 } },
    { "Moderno Fuzz Wall", "The Moderno voicing at full tilt: a wall of fuzz over a tight low end.",
                                                                                           {  2,  -4,   1,   0,  -2,   2,   1,   9,   7,  0,   3,   0 } },
    { "Parallel Smash",    "The compressor all the way in: dense, sustaining and loud, the dry attack still on top.",
                                                                                           {  1,  -3,   2,   1,   0,   0,   0,   0,   0,  0,   9,   0 } },
    { "Dub Low End",       "Deep and dark for dub and reggae: big lows, no bite, a soft compressed bloom.",
                                                                                           {  0,   0,   6,  -4,  -2,  -6,   0,   1,   1,  0,   4,   0 } },
};
// clang-format on

// The preset of that name, ignoring case, or nothing.
inline const FactoryPreset* findFactoryPreset (std::string_view name)
{
    for (const auto& preset : factoryPresets)
        if (name.size() == std::strlen (preset.name)
            && std::equal (name.begin(), name.end(), preset.name, [] (char a, char b) { return std::tolower (a) == std::tolower (b); }))
            return &preset;
    return nullptr;
}

// Sets every parameter of `processor` (anything with a JUCE parameter tree named `parameters`) to the preset.
template <typename Processor>
void applyFactoryPreset (Processor& processor, const FactoryPreset& preset)
{
    for (size_t i = 0; i < parameterOrder.size(); ++i)
    {
        auto* parameter = processor.parameters.getParameter (parameterOrder[i]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i]));
    }
}

// The preset as a new `Processor` saves it: the plug-in's own state block.
template <typename Processor, typename Block>
Block savedStateOf (const FactoryPreset& preset)
{
    Processor processor;
    applyFactoryPreset (processor, preset);
    Block state;
    processor.getStateInformation (state);
    return state;
}
} // namespace tavone::presets
