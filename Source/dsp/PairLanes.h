#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace tavone::dsp
{
// A channel pair's samples side by side in one vector register: lane 0 the first channel, lane 1 the second (the
// other two stay unused). A pair of filters with one design then runs as one, and since every lane is worked with
// exactly the operations of a single channel, in the same order, each lane gives that channel's bits.
using Lanes = float __attribute__ ((vector_size (16)));

// `unit` takes `other`'s design (as if designed alike) and keeps its own states (`states()`, `setStates()`): the
// second unit of a pair follows the first without designing again.
template <typename Unit>
void copyDesign (Unit& unit, const Unit& other) noexcept
{
    const auto ownStates = unit.states();
    unit = other;
    unit.setStates (ownStates);
}

// A channel pair of units (each with `states()`, `setStates()` and `processLanes()`) running side by side on the
// first unit's design, for as long as this lives: state k of unit c is lane c of `(*this)[k]`. With one channel,
// the second lane starts as a copy of the first and so repeats it sample for sample. When this ends, the states go
// back into the first `channels` units (in mono the second unit's stand still) and the second unit takes the
// design both lanes ran on.
template <typename Unit>
class PairLanes
{
public:
    static constexpr size_t count = std::tuple_size_v<decltype (std::declval<const Unit&>().states())>;

    PairLanes (std::array<Unit, 2>& pairToRun, size_t numChannels) noexcept
        : pair (pairToRun), channels (numChannels)
    {
        const auto first = pair[0].states();
        const auto second = pair[channels - 1].states();
        for (size_t k = 0; k < count; ++k)
            lanes[k] = Lanes { first[k], second[k], 0.0f, 0.0f };
    }

    ~PairLanes()
    {
        copyDesign (pair[1], pair[0]);
        for (size_t c = 0; c < channels; ++c)
        {
            std::array<float, count> states;
            for (size_t k = 0; k < count; ++k)
                states[k] = lanes[k][c];
            pair[c].setStates (states);
        }
    }

    PairLanes (const PairLanes&) = delete;
    PairLanes& operator= (const PairLanes&) = delete;

    // One sample of both channels.
    Lanes process (Lanes x) noexcept { return pair[0].processLanes (x, *this); }

    Lanes& operator[] (size_t k) noexcept { return lanes[k]; }

private:
    std::array<Unit, 2>& pair;
    size_t channels;
    std::array<Lanes, count> lanes;
};
} // namespace tavone::dsp
