#pragma once

#include "chain/ControlRanges.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace juce
{
class RangedAudioParameter;
}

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
