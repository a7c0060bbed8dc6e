#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace juce
{
class RangedAudioParameter;
}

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

// The parameters' ranges in their own units (knob positions), and where a switch turns on: the processor defines
// its parameters from these, and the editor and the tools read them from here.
namespace ParamRanges
{
inline constexpr float knobInterval = 0.1f;
inline constexpr float bipolarKnobMin = -10.0f, bipolarKnobMax = 10.0f;
inline constexpr float unipolarKnobMin = 0.0f, unipolarKnobMax = 10.0f;
inline constexpr float switchOnAbove = 0.5f;
// Every parameter rests at 0: knobs centred or at zero, the first voicing, switches off.
inline constexpr float restingValue = 0.0f;
} // namespace ParamRanges

namespace tavone
{
// The twelve parameters, in the host's order: knobs, the voicing choice and two switches, each resting at 0. A
// host's text that makes no number at all ("nan") leaves a parameter where it is.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters();

// A parameter's plain value as the chain and the editor read it. No control can set a non-finite value, but a
// host can still hand one over; it then reads as the parameter's default, so it plays and shows as that.
inline float plainValueOf (const std::atomic<float>* parameter) noexcept
{
    const float value = parameter->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : ParamRanges::restingValue;
}
} // namespace tavone
