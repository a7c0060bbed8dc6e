#pragma once

#include "DspMath.h"
#include "FirstOrderFilter.h"

#include <array>

namespace tavone::dsp
{

// A mono third-order filter: a second-order state-variable section followed by a first-order section at the
// same cut-off. As a low-pass it is -6.02 dB at the cut-off (-3 dB from each section) and falls 18 dB per
// octave. Both sections are the framework's designs and arithmetic (its TPT state-variable filter at its default
// resonance, its IIR filter first order), written out so that their states are in the open;
// they give the framework's samples bit for bit. Designing allocates nothing.
struct ThreePoleFilter
{
    enum Mode : int { lowPass = 0, highPass = 1 };

    double sampleRate = 44100.0;
    float cutoff = 150.0f;
    int mode = lowPass;

    // The second-order section: the framework's topology-preserving state-variable filter, resonance 1 / sqrt 2.
    float g = 0.0f;
    float r2 = 0.0f;
    float h = 1.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    FirstOrderFilter firstOrder;

    // As the framework's sections start: the state-variable one at its own default of 1000 Hz, the first-order
    // one passing its input through, until the first design.
    ThreePoleFilter() noexcept { designSecondOrder (frameworkDefaultCutoff); }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        design();
    }

    void setMode (int newMode) noexcept
    {
        mode = newMode;
        design();
    }

    void setCutoffFrequency (float newCutoff) noexcept
    {
        cutoff = newCutoff;
        design();
    }

    void reset() noexcept
    {
        s1 = s2 = 0.0f;
        firstOrder.reset();
    }

    TAVONE_PER_SAMPLE float processSample (float x) noexcept { return step (x, s1, s2, firstOrder.state); }

    // Both filters of a pair on this filter's design, at once.
    TAVONE_PER_SAMPLE Lanes processLanes (Lanes x, PairLanes<ThreePoleFilter>& pair) const noexcept
    {
        return step (x, pair[0], pair[1], pair[2]);
    }

    // Every state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 3> states() const noexcept { return { s1, s2, firstOrder.state }; }

    void setStates (const std::array<float, 3>& states) noexcept
    {
        s1 = states[0];
        s2 = states[1];
        firstOrder.state = states[2];
    }

private:
    static constexpr float frameworkDefaultCutoff = 1000.0f;

    // One sample of one channel (Sample = float) or of a pair (Lanes): the same operations either way.
    template <typename Sample>
    TAVONE_PER_SAMPLE Sample step (Sample x, Sample& state1, Sample& state2, Sample& firstOrderState) const noexcept
    {
        const Sample yHP = h * (x - state1 * (g + r2) - state2);
        const Sample yBP = yHP * g + state1;
        state1 = yHP * g + yBP;
        const Sample yLP = yBP * g + state2;
        state2 = yBP * g + yLP;

        return firstOrder.step (mode == lowPass ? yLP : yHP, firstOrderState);
    }

    // In the framework's precisions: the tangent and the reciprocals in double, stored as float.
    void designSecondOrder (float frequency) noexcept
    {
        constexpr double piInDouble = 3.14159265358979323846;
        const float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
        g = static_cast<float> (std::tan (piInDouble * frequency / sampleRate));
        r2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
    }

    void design() noexcept
    {
        const float designed = designFrequency (cutoff, static_cast<float> (sampleRate));
        designSecondOrder (designed);
        firstOrder.setDesign (mode == lowPass ? FirstOrderFilter::lowPass : FirstOrderFilter::highPass, sampleRate, designed);
    }
};

} // namespace tavone::dsp
