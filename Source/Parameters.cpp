/*
 * Builds the plug-in's parameters and decides how text typed into a host becomes their normalised
 * values. Three subclasses of the framework's float, choice and bool parameters replace only that
 * text conversion; each first puts the text to one shared NaN test and, if it fails, answers with
 * its current value. The finished list goes to the processor, which builds its parameter state
 * from it.
 */
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavone
{
namespace
{
using namespace ParamRanges;

// A name's position here is the parameter's plain value, which is saved and read by the chain, so
// reordering the names would change what existing projects select.
const juce::StringArray satTypeChoices { "Hard Rock (SansAmp)", "Moderno (Darkglass)" };

// A host's text entry: text that makes no number at all ("nan") leaves a parameter where it is, where the framework
// would take it as a value that silences the chain and is saved with the project. Any other text is read as the
// framework's parameters read it.
bool readsAsNoNumber (const juce::String& text)
{
    return std::isnan (text.getFloatValue());
}

class KnobParameter final : public juce::AudioParameterFloat
{
public:
    using AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override
    {
        // Both branches give a plain value, so both need the conversion, which also brings a
        // number beyond the knob's range to the nearest end.
        return convertTo0to1 (readsAsNoNumber (text) ? get() : text.getFloatValue());
    }
};

class ChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using AudioParameterChoice::AudioParameterChoice;

private:
    float getValueForText (const juce::String& text) const override
    {
        // A text that matches no name exactly gives -1, which the conversion limits to 0, the
        // first choice; the second name gives index 1, normalised 1.0.
        return convertTo0to1 (static_cast<float> (readsAsNoNumber (text) ? getIndex() : choices.indexOf (text)));
    }
};

class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

private:
    float getValueForText (const juce::String& text) const override
    {
        return (readsAsNoNumber (text) ? get() : readsAsOn (text)) ? 1.0f : 0.0f;
    }

    static bool readsAsOn (const juce::String& text)
    {
        const auto word = text.toLowerCase();
        if (juce::StringArray { "on", "yes", "true" }.contains (word))
            return true;
        if (juce::StringArray { "off", "no", "false" }.contains (word))
            return false;
        // Only the whole number counts: "1" and "-1" switch on, while "0.5" reads as 0 and, like
        // an unknown word, switches off.
        return text.getIntValue() != 0;
    }
};
} // namespace

std::vector<std::unique_ptr<juce::RangedAudioParameter>> createParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    // Each call appends, so the order of the calls below is the order the host sees.
    const auto knob = [&params] (const char* id, const char* name, float start, float end)
    {
        params.push_back (std::make_unique<KnobParameter> (
            juce::ParameterID { id, 0 }, name, juce::NormalisableRange<float> (start, end, knobInterval, 1.0f), restingValue));
    };

    knob (ParamIDs::inGain, "Input", bipolarKnobMin, bipolarKnobMax);
    knob (ParamIDs::outGain, "Output", bipolarKnobMin, bipolarKnobMax);
    knob (ParamIDs::low, "Low", bipolarKnobMin, bipolarKnobMax);
    knob (ParamIDs::presencia, "Presencia", bipolarKnobMin, bipolarKnobMax);
    knob (ParamIDs::mid, "Mid", bipolarKnobMin, bipolarKnobMax);
    knob (ParamIDs::high, "High", bipolarKnobMin, bipolarKnobMax);
    params.push_back (std::make_unique<ChoiceParameter> (
        juce::ParameterID { ParamIDs::satType, 0 }, "Sat Type", satTypeChoices, 0));
    knob (ParamIDs::satDrive, "Sat Drive", unipolarKnobMin, unipolarKnobMax);
    knob (ParamIDs::satMix, "Sat Mix", unipolarKnobMin, unipolarKnobMax);
    params.push_back (std::make_unique<SwitchParameter> (juce::ParameterID { ParamIDs::satSolo, 0 }, "Sat Solo", false));
    knob (ParamIDs::pcompMix, "Parallel Comp", unipolarKnobMin, unipolarKnobMax);
    params.push_back (std::make_unique<SwitchParameter> (juce::ParameterID { ParamIDs::bypass, 0 }, "Bypass", false));

    return params;
}
} // namespace tavone
