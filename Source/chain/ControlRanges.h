#pragma once

// The twelve controls as plain names and numbers, without the framework: the chain reads its controls by them,
// the processor defines its parameters from them, and the editor, the tools and the product page read them here.

// Parameter IDs, in the host's order. They are also the keys of the saved state and of the editor's controls.
namespace ParamIDs
{
inline constexpr const char* inGain = "IN_GAIN";
inline constexpr const char* outGain = "OUT_GAIN";
inline constexpr const char* low = "LOW";
inline constexpr const char* presencia = "PRESENCIA";
inline constexpr const char* mid = "MID";
inline constexpr const char* high = "HIGH";
inline constexpr const char* satType = "SAT_TYPE";
inline constexpr const char* satDrive = "SAT_DRIVE";
inline constexpr const char* satMix = "SAT_MIX";
inline constexpr const char* satSolo = "SAT_SOLO";
inline constexpr const char* pcompMix = "PCOMP_MIX";
inline constexpr const char* bypass = "BYPASS";

inline constexpr const char* all[] { inGain, outGain, low, presencia, mid, high, satType, satDrive, satMix, satSolo, pcompMix, bypass };
} // namespace ParamIDs

// The parameters' ranges in their own units (knob positions), and where a switch turns on.
namespace ParamRanges
{
inline constexpr float knobInterval = 0.1f;
inline constexpr float bipolarKnobMin = -10.0f, bipolarKnobMax = 10.0f;
inline constexpr float unipolarKnobMin = 0.0f, unipolarKnobMax = 10.0f;
inline constexpr float switchOnAbove = 0.5f;
// Every parameter rests at 0: knobs centred or at zero, the first voicing, switches off.
inline constexpr float restingValue = 0.0f;
} // namespace ParamRanges
