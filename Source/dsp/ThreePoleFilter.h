#pragma once

#include "DspMath.h"

#include <juce_dsp/juce_dsp.h>

namespace tavone::dsp
{
// A mono third-order filter: a second-order state-variable section followed by a first-order section at the
// same cut-off. As a low-pass it is -6.02 dB at the cut-off (-3 dB from each section) and falls 18 dB per
// octave. Designs allocate a coefficient object, so they belong to preparation.
struct ThreePoleFilter
{
    enum Mode : int { lowPass = 0, highPass = 1 };

    double sampleRate = 44100.0;
    float cutoff = 150.0f;
    int mode = lowPass;
    juce::dsp::StateVariableTPTFilter<float> svf;
    juce::dsp::IIR::Filter<float> firstOrder;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        svf.prepare ({ sampleRate, spec.maximumBlockSize, 1 });
        svf.setCutoffFrequency (designedCutoff());
        firstOrder.reset();
        designFirstOrder();
    }

    void setMode (int newMode)
    {
        mode = newMode;
        svf.setType (mode == lowPass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                     : juce::dsp::StateVariableTPTFilterType::highpass);
        designFirstOrder();
    }

    void setCutoffFrequency (float newCutoff)
    {
        cutoff = newCutoff;
        svf.setCutoffFrequency (designedCutoff());
        designFirstOrder();
    }

    void reset() noexcept
    {
        svf.reset();
        firstOrder.reset();
    }

    float processSample (float x) noexcept
    {
        return firstOrder.processSample (svf.processSample (0, x));
    }

private:
    float designedCutoff() const noexcept { return designFrequency (cutoff, static_cast<float> (sampleRate)); }

    void designFirstOrder()
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        firstOrder.coefficients = mode == lowPass ? Coefficients::makeFirstOrderLowPass (sampleRate, designedCutoff())
                                                  : Coefficients::makeFirstOrderHighPass (sampleRate, designedCutoff());
    }
};
} // namespace tavone::dsp
