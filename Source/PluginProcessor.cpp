#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "ChunkSlicer.h"
#include "dsp/FastTanh.h"

#include <cstring>
#include <numeric>

namespace
{
using tavone::dsp::decibelsToGain;
using tavone::dsp::fastDecibelsToGain;
using tavone::dsp::onePoleCoefficient;
using tavone::dsp::SvfEqBand;

// ---- identity -----------------------------------------------------------------------------------------------
const juce::String pluginName { "WYV Tavone Bass" };

// ---- parameters ---------------------------------------------------------------------------------------------
// Every parameter rests at 0: knobs centred or at zero, the first voicing, switches off.
constexpr float parameterDefault = 0.0f;
using namespace ParamRanges;
const juce::StringArray satTypeChoices { "Hard Rock (SansAmp)", "Moderno (Darkglass)" };
constexpr int modernoChoice = 1;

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
        return text.getIntValue() != 0;
    }
};

// ---- preparation --------------------------------------------------------------------------------------------
constexpr double rampSeconds = 0.02;
// The mix gain and the compressor smoothers take the single-precision ramp: one step fewer than 0.02 s.
constexpr double narrowRampSeconds = static_cast<double> (0.02f);
constexpr float lowBoostCutoffHz = 150.0f;

// ---- gain staging -------------------------------------------------------------------------------------------
constexpr float inputDbPerUnit = 1.2f;
constexpr float outputDbPerUnit = 1.2f;
constexpr float outputOffsetDb = -2.0f;

// ---- pre-saturation -----------------------------------------------------------------------------------------
constexpr float preSatNegativeSlope = 1.3f;
constexpr float preSatSquareAmount = 0.15f;

// ---- fixed voicing ------------------------------------------------------------------------------------------
constexpr float fixedLowBellHz = 60.0f, fixedLowBellDb = 1.5f, fixedLowBellQ = 0.1f;
constexpr float fixedUpperBellHz = 3320.0f, fixedUpperBellDb = -0.7f, fixedUpperBellQ = 1.0f;

// ---- saturation path ----------------------------------------------------------------------------------------
const float satEntryGain = std::pow (10.0f, 0.3f);      // +6 dB
constexpr float satDriveDbPerUnit = 24.0f / 10.0f;
constexpr float satMixPerUnit = 1.0f / 10.0f;
const float satSoloGain = std::pow (10.0f, 0.15f);      // +3 dB
constexpr float satHighPassHz = 300.0f;

// What each gain stage applies for its knob's plain value.
float inputGainFor (float knob) noexcept { return decibelsToGain (inputDbPerUnit * knob); }
float outputGainFor (float knob) noexcept { return decibelsToGain (outputDbPerUnit * knob + outputOffsetDb); }
float satDriveGainFor (float knob) noexcept { return decibelsToGain (satDriveDbPerUnit * knob); }
float satMixGainFor (float knob) noexcept { return satMixPerUnit * knob; }

struct Voicing
{
    float preGain;
    int bellMode;
    float bellHz, bellDb, bellQ;
    int shelfMode;
    float shelfHz, shelfDb, shelfQ;
    float postGain;
};

const Voicing hardRockVoicing { std::pow (10.0f, 0.15f), SvfEqBand::bell, 300.0f, 2.5f, 0.8f,
                                SvfEqBand::highShelf, 5000.0f, -3.0f, 0.7071f, std::pow (10.0f, -0.75f) };
const Voicing modernoVoicing { 1.0f, SvfEqBand::bell, 1800.0f, 4.0f, 1.0f,
                               SvfEqBand::highShelf, 3000.0f, 2.0f, 0.7071f, std::pow (10.0f, -1.05f) };

const Voicing& voicingFor (bool moderno) noexcept
{
    return moderno ? modernoVoicing : hardRockVoicing;
}

// The pre-saturation and the two curves are written with bitwise choices only (no branches), so that the
// loops over oversampled blocks vectorise.
using tavone::dsp::selectBits;

// Pre-saturation: steeper for negative samples, a touch of even harmonics, then tanh.
float preSaturationCurve (float x) noexcept
{
    const float y = selectBits (x > 0.0f, x, preSatNegativeSlope * x);
    return tavone::dsp::fastTanh (y + preSatSquareAmount * y * y);
}

// Curve H: asymmetric tanh, positive half clipped flat at 1.
float hardRockCurve (float x) noexcept
{
    constexpr float negativeScale = 0.94f, negativeDrive = 0.8f, evenAmount = 0.06f;
    const bool positive = x >= 0.0f;
    const float t = tavone::dsp::fastTanh (selectBits (positive, x, negativeDrive * x));
    const float s = selectBits (positive, t, negativeScale * t);
    const float up = s + evenAmount * s * s;
    const float down = s - evenAmount * s * s;

    return selectBits (positive, selectBits (1.0f < up, 1.0f, up), selectBits (down < -1.0f, -1.0f, down));
}

// Curve M: driven tanh into a cubic soft clip, flat at +-14/15 beyond |t| = 1.
float modernoCurve (float x) noexcept
{
    constexpr float outerGain = 1.7f, innerGain = 1.15f, cubicGain = 1.4f, plateau = 14.0f / 15.0f;
    const float t = outerGain * tavone::dsp::fastTanh (innerGain * x);
    const float c = cubicGain * (t - t * t * t / 3.0f);
    const float cubic = selectBits (c < -1.0f, -1.0f, selectBits (1.0f < c, 1.0f, c));

    return selectBits (t > 1.0f, plateau, selectBits (t < -1.0f, -plateau, cubic));
}

// Each curve over a block: the chain's heaviest loops after the oversamplers. Where the compiler can, each is
// built twice, for the baseline instruction set and for AVX2 (eight samples at a time), and the processor takes
// the one the machine supports when it loads. Neither fuses a multiply and an add: both give the same samples.
// (An AVX-512 build gains a little on long blocks but runs the four samples of a one-sample call one by one:
// three times the cost where hosts split their blocks finely.)
// ThreadSanitizer's instrumented code cannot run in the loader's choice between the clones, before it is started.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
 #define TAVONE_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define TAVONE_WIDE_VECTOR_CLONES
#endif

TAVONE_WIDE_VECTOR_CLONES void applyPreSaturationCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = preSaturationCurve (samples[i]);
}

TAVONE_WIDE_VECTOR_CLONES void applyHardRockCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = hardRockCurve (samples[i]);
}

TAVONE_WIDE_VECTOR_CLONES void applyModernoCurve (float* samples, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        samples[i] = modernoCurve (samples[i]);
}

// ---- tone section -------------------------------------------------------------------------------------------
constexpr float lowShelfHz = 150.0f, lowShelfSlope = 1.0f;
constexpr float presenceHz = 300.0f, presenceQ = 0.7071f;
constexpr float presenceFastAttackMs = 10.0f, presenceFastReleaseMs = 100.0f;
constexpr float presenceSlowAttackMs = 500.0f, presenceSlowReleaseMs = 500.0f;
constexpr float toneDbPerUnit = 1.5f;
constexpr float midHz = 300.0f, highHz = 900.0f, midHighQ = 1.0f;
constexpr float lowBoostThresholdDb = -21.0f, lowBoostRatio = 4.0f, lowBoostAttack = 0.03f,
                lowBoostRelease = 0.15f, lowBoostKneeDb = 3.0f;
// A cut goes down to this at the knob's bottom; LOW's parallel boost runs from the first to the second figure
// over the knob's upper half; PRESENCIA's boost is pulled back on transients by at most the floor, from the
// knob's first step, up to floor + range at the top.
constexpr float toneMaxCutDb = 15.0f;
constexpr float lowBoostLeastDb = 1.0f, lowBoostMostDb = 15.0f;
constexpr float presenceReductionFloorDb = 3.0f, presenceReductionRangeDb = 6.0f, presenceReductionFromKnob = 0.1f;

float toneCutDb (float v) noexcept
{
    const float cutDb = (v - bipolarKnobMin) * toneMaxCutDb / bipolarKnobMax - toneMaxCutDb;
    return selectBits (v > 0.0f, 0.0f, selectBits (v < bipolarKnobMin, -toneMaxCutDb, cutDb));
}

float lowBoostDb (float v) noexcept
{
    const float boostDb = v * (lowBoostMostDb - lowBoostLeastDb) / bipolarKnobMax + lowBoostLeastDb;
    return selectBits (v < 0.0f, lowBoostLeastDb, selectBits (v > bipolarKnobMax, lowBoostMostDb, boostDb));
}

// How much of the LOW boost joins the signal: none at 0 and below, all of it at the top.
float lowBoostLevel (float v) noexcept
{
    return selectBits (v > 0.0f, v / bipolarKnobMax, 0.0f);
}

float presenceBoostDb (float v) noexcept
{
    return toneDbPerUnit * std::min (v, bipolarKnobMax);
}

float presenceMaxReductionDb (float v) noexcept
{
    const float reductionDb = (std::min (v, bipolarKnobMax) - presenceReductionFromKnob) * presenceReductionRangeDb
                                  / (bipolarKnobMax - presenceReductionFromKnob)
                              + presenceReductionFloorDb;
    return selectBits (v < presenceReductionFromKnob, presenceReductionFloorDb, reductionDb);
}

// ---- parallel compressor ------------------------------------------------------------------------------------
// The compressor is in from the knob's first half step; its threshold and makeup move from the first step on.
constexpr float pcompOnFrom = 0.05f, pcompAmountFromKnob = 0.1f;
constexpr float pcompRestThresholdDb = -14.0f, pcompThresholdRangeDb = 10.0f, pcompMaxMakeupDb = 9.0f;
constexpr float pcompRatio = 6.0f, pcompAttack = 0.01f, pcompRelease = 0.05f, pcompKneeDb = 3.0f;

// Where PCOMP_MIX's knob puts the parallel compressor: in (1) or out (0), its threshold and its makeup.
struct ParallelCompression
{
    float active, thresholdDb, makeupDb;
};

ParallelCompression parallelCompressionFor (float knob) noexcept
{
    const float amount = juce::jlimit (0.0f, 1.0f, (knob - pcompAmountFromKnob) / (unipolarKnobMax - pcompAmountFromKnob));
    return { knob >= pcompOnFrom ? 1.0f : 0.0f, pcompRestThresholdDb - pcompThresholdRangeDb * amount, pcompMaxMakeupDb * amount };
}

// The compressor at rest: out, its threshold at rest, no makeup (where the knob at 0 puts it).
constexpr ParallelCompression pcompAtRest { 0.0f, pcompRestThresholdDb, 0.0f };

// Puts the compressor's three smoothed settings at `settings` at once, without a ramp.
template <typename Smoother>
void snapParallelCompression (Smoother& active, Smoother& thresholdDb, Smoother& makeupDb, const ParallelCompression& settings) noexcept
{
    active.setCurrentAndTargetValue (settings.active);
    thresholdDb.setCurrentAndTargetValue (settings.thresholdDb);
    makeupDb.setCurrentAndTargetValue (settings.makeupDb);
}

float channelPeak (const float* left, const float* right, int i) noexcept
{
    return right != nullptr ? std::max (std::fabs (left[i]), std::fabs (right[i])) : std::fabs (left[i]);
}

// Runs `step (channel, sample)` over a channel pair, writing each result back. Both channels go in the same pass:
// their filters are independent, so the processor overlaps the two.
template <typename Pair, typename Step>
void processChannelPair (const Pair& pair, int numSamples, Step&& step) noexcept
{
    float* const left = pair.left;
    float* const right = pair.right;

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = step (size_t { 0 }, left[i]);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = step (size_t { 0 }, left[i]);
        right[i] = step (size_t { 1 }, right[i]);
    }
}

// Runs `f (destination channel, source channel)` for the left channels of two pairs of the same layout and, in
// stereo, for their right ones.
template <typename Pair, typename Function>
void forEachChannel (const Pair& destination, const Pair& source, Function&& f) noexcept
{
    f (destination.left, static_cast<const float*> (source.left));
    if (destination.right != nullptr)
        f (destination.right, static_cast<const float*> (source.right));
}

// A chunk's designs: one for every sample while a control ramps, else one for the whole chunk (a smoother that has
// arrived gives the same value throughout).
int designsFor (bool ramping, int numSamples) noexcept
{
    return ramping ? numSamples : 1;
}

// Two controls' positions for a chunk: each smoother aimed at its control's value and read into its track, for
// every sample while either ramps, else once. Returns whether either ramps.
template <typename Smoother>
bool readKnobPair (Smoother& first, float firstTarget, float* firstTrack, Smoother& second, float secondTarget,
                   float* secondTrack, int numSamples) noexcept
{
    first.setTargetValue (firstTarget);
    second.setTargetValue (secondTarget);
    const bool ramping = first.isSmoothing() || second.isSmoothing();
    const int designs = designsFor (ramping, numSamples);
    first.fill (firstTrack, designs);
    second.fill (secondTrack, designs);
    return ramping;
}

// Runs `process (i)` for every sample, after `design (i)` has set up the stages for it: for every sample while
// a control ramps, else `design (0)` once for the whole chunk.
template <typename Design, typename Process>
void forEachSampleDesigned (bool ramping, int numSamples, Design&& design, Process&& process)
{
    if (! ramping)
        design (0);

    for (int i = 0; i < numSamples; ++i)
    {
        if (ramping)
            design (i);
        process (i);
    }
}

// Designs a channel pair's first band for a shape and gives the second band the same design.
void setShapeOfPair (std::array<SvfEqBand, 2>& pair, int mode, float frequency, float q) noexcept
{
    if (pair[0].setShape (mode, frequency, q))
        pair[1].copyDesign (pair[0]);
}

// Runs `pass (units...)` on the units themselves for short chunks, else on local copies written back when it ends.
// The compiler cannot tell whether the samples a pass writes through the chunk's pointers overlap a member's state,
// so it stores and reloads every state at every sample, in its recursion's path; a copy nothing else can reach
// stays in registers. Copying costs more than it saves over a few samples (hosts that split blocks finely).
constexpr int workingCopiesFrom = 32;

// Each unit is copied on its own: one local per unit is what the compiler keeps in registers, where one aggregate
// of them all would be too large for it.
template <typename Pass>
void passOnCopies (Pass&& pass)
{
    pass();
}

// Flattened: the pass must be inlined here, or the copies would reach it by address and be stored and reloaded all
// the same.
template <typename Pass, typename Unit, typename... Rest>
[[gnu::flatten]] void passOnCopies (Pass&& pass, Unit& unit, Rest&... rest)
{
    Unit copy = unit;
    passOnCopies ([&pass, &copy] (auto&... restCopies) { pass (copy, restCopies...); }, rest...);
    unit = copy;
}

template <typename Pass, typename... Units>
void onWorkingCopies (int numSamples, Pass&& pass, Units&... units)
{
    if (numSamples < workingCopiesFrom)
        pass (units...);
    else
        passOnCopies (pass, units...);
}

// A track designed once for the whole chunk gets that value at every sample.
void holdFirstValue (float* track, int designs, int numSamples) noexcept
{
    if (designs == 1)
        std::fill (track + 1, track + numSamples, track[0]);
}

// The channels of `buffer` that `oversampler` was prepared for (all of them with an accepted layout).
juce::dsp::AudioBlock<float> oversamplerBlock (juce::AudioBuffer<float>& buffer, const tavone::dsp::HalfBandOversampler& oversampler)
{
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
        0, std::min (static_cast<size_t> (buffer.getNumChannels()), oversampler.getNumChannels()));
}

// Whether each channel holds one value all through, bit for bit (at most two channels); those values go to
// `values` when given.
bool isSteadyChunk (const juce::AudioBuffer<float>& buffer, std::array<float, 2>* values = nullptr) noexcept
{
    if (buffer.getNumChannels() > 2)
        return false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        if (! std::all_of (samples, samples + buffer.getNumSamples(), [first = samples[0]] (float x) { return tavone::dsp::sameBits (x, first); }))
            return false;
        if (values != nullptr)
            (*values)[static_cast<size_t> (c)] = samples[0];
    }
    return true;
}

// `mark (bits)` of every sample of every channel, or-ed together: a loop over a whole channel that vectorises.
template <typename Mark>
juce::uint32 orOfSampleMarks (const juce::AudioBuffer<float>& buffer, Mark&& mark) noexcept
{
    juce::uint32 seen = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            seen |= mark (bits);
        }
    }
    return seen;
}

// Whether every sample of every channel is +0, all bits clear.
bool isSilentChunk (const juce::AudioBuffer<float>& buffer) noexcept
{
    return orOfSampleMarks (buffer, [] (juce::uint32 bits) { return bits; }) == 0;
}

} // namespace

//==============================================================================================================
TavoneBassAudioProcessor::TavoneBassAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    inGainParam = parameters.getRawParameterValue (ParamIDs::inGain);
    outGainParam = parameters.getRawParameterValue (ParamIDs::outGain);
    lowParam = parameters.getRawParameterValue (ParamIDs::low);
    presenciaParam = parameters.getRawParameterValue (ParamIDs::presencia);
    midParam = parameters.getRawParameterValue (ParamIDs::mid);
    highParam = parameters.getRawParameterValue (ParamIDs::high);
    satTypeParam = parameters.getRawParameterValue (ParamIDs::satType);
    satDriveParam = parameters.getRawParameterValue (ParamIDs::satDrive);
    satMixParam = parameters.getRawParameterValue (ParamIDs::satMix);
    satSoloParam = parameters.getRawParameterValue (ParamIDs::satSolo);
    pcompMixParam = parameters.getRawParameterValue (ParamIDs::pcompMix);
    bypassParam = parameters.getRawParameterValue (ParamIDs::bypass);
}

TavoneBassAudioProcessor::~TavoneBassAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TavoneBassAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    const auto knob = [&params] (const char* id, const char* name, float start, float end)
    {
        params.push_back (std::make_unique<KnobParameter> (
            juce::ParameterID { id, 0 }, name, juce::NormalisableRange<float> (start, end, knobInterval, 1.0f), parameterDefault));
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

    return { params.begin(), params.end() };
}

//==============================================================================================================
const juce::String TavoneBassAudioProcessor::getName() const { return pluginName; }
double TavoneBassAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TavoneBassAudioProcessor::acceptsMidi() const { return false; }
bool TavoneBassAudioProcessor::producesMidi() const { return false; }
bool TavoneBassAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* TavoneBassAudioProcessor::createEditor() { return new TavoneBassAudioProcessorEditor (*this); }
bool TavoneBassAudioProcessor::hasEditor() const { return true; }
int TavoneBassAudioProcessor::getNumPrograms() { return 1; }
int TavoneBassAudioProcessor::getCurrentProgram() { return 0; }
void TavoneBassAudioProcessor::setCurrentProgram (int) {}
const juce::String TavoneBassAudioProcessor::getProgramName (int) { return {}; }
void TavoneBassAudioProcessor::changeProgramName (int, const juce::String&) {}
void TavoneBassAudioProcessor::releaseResources() {}

bool TavoneBassAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================================================
float TavoneBassAudioProcessor::plainValueOf (const std::atomic<float>* parameter) noexcept
{
    const float value = parameter->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : parameterDefault;
}

bool TavoneBassAudioProcessor::isUnreadableStateValue (const juce::var& value)
{
    // The framework reads the number at the text's start and ignores the rest, so "3,5" would be 3 and "loud" 0.
    const auto text = value.toString();
    auto position = text.getCharPointer();
    const auto number = juce::CharacterFunctions::readDoubleValue (position);
    return text.trim().isEmpty() || ! position.findEndOfWhitespace().isEmpty() || std::isnan (number);
}

void TavoneBassAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// A saved state block: "VC2!", the text's length, the XML text, a zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;
constexpr int stateBlockTextOffset = 8;

// Whether `numBytes` bytes are UTF-8 as its standard defines it: every sequence complete, its continuation bytes
// 10xxxxxx, no overlong forms, no surrogates, nothing past U+10FFFF. The framework's own check lets a lead byte
// stand before any byte at all, and its XML reader then steps past the end of the text.
bool isStrictUtf8 (const char* text, int numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (int i = 0; i < numBytes;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int continuations = 0;
        unsigned char lowest = 0x80, highest = 0xbf;   // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            lowest = lead == 0xe0 ? 0xa0 : 0x80;
            highest = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            lowest = lead == 0xf0 ? 0x90 : 0x80;
            highest = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (i + continuations >= numBytes || bytes[i + 1] < lowest || bytes[i + 1] > highest)
            return false;
        for (int k = 2; k <= continuations; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += continuations + 1;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> TavoneBassAudioProcessor::xmlOfStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateBlockTextOffset || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + stateBlockTextOffset;
    const auto* end = text + std::min (length, sizeInBytes - stateBlockTextOffset);
    const auto textBytes = static_cast<int> (std::find (text, end, '\0') - text);
    if (textBytes == 0 || ! isStrictUtf8 (text, textBytes))
        return {};

    // The framework's XML reader loops for ever on a processing instruction ("<?...?>") that stands before text
    // inside an element. A saved state holds one only as its declaration, at the start: any other is damage.
    const auto xmlText = juce::String::fromUTF8 (text, textBytes);
    const auto declaration = xmlText.trimStart().startsWith ("<?xml") ? xmlText.indexOf ("?>") : -1;
    if (xmlText.indexOf (declaration < 0 ? 0 : declaration + 2, "<?") >= 0)
        return {};

    return juce::parseXML (xmlText);
}

void TavoneBassAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlOfStateBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    // A block that lacks a parameter, or holds no number for it, keeps that parameter as it is (the framework
    // would reset a missing one, and would take "nan" as a value that silences the chain and is saved again).
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float current = ranged->convertFrom0to1 (ranged->getValue());
            auto child = restored.getChildWithProperty ("id", ranged->paramID);

            if (! child.isValid())
            {
                child = juce::ValueTree ("PARAM");
                child.setProperty ("id", ranged->paramID, nullptr);
                child.setProperty ("value", current, nullptr);
                restored.appendChild (child, nullptr);
            }
            else if (child.hasProperty ("value") && isUnreadableStateValue (child["value"]))
            {
                child.setProperty ("value", current, nullptr);
            }
        }
    }

    parameters.replaceState (restored);
}

//==============================================================================================================
void TavoneBassAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto fsF = static_cast<float> (sampleRate);
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);
    const int inputChannels = std::max (1, getTotalNumInputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maxBlock),
                                        static_cast<juce::uint32> (getTotalNumOutputChannels()) };

    currentSampleRate = sampleRate;
    maxChunkSize = maxBlock;
    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    for (auto* gain : { &inputGain, &outputGain, &satDriveGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (rampSeconds);
    }
    satMixGain.prepare (spec);
    satMixGain.setRampDurationSeconds (narrowRampSeconds);

    preSatOversampler = std::make_unique<Oversampler> (static_cast<size_t> (inputChannels), static_cast<size_t> (maxBlock));
    satOversampler = std::make_unique<Oversampler> (static_cast<size_t> (inputChannels), static_cast<size_t> (maxBlock));

    // Sized for the largest chunk of either layout, even when the host announces 0: no chunk may grow them.
    lowBoostBuffer.setSize (2, maxBlock);
    satBuffer.setSize (2, maxBlock);
    for (auto* track : { &satMixTrack, &pcompTrack.active, &pcompTrack.thresholdDb, &pcompTrack.makeupGain, &pcompTrack.gain })
        track->assign (static_cast<size_t> (maxBlock), 0.0f);
    for (auto* track : { &lowTrack.knob, &lowTrack.amplitude, &lowTrack.b0, &lowTrack.b1, &lowTrack.b2, &lowTrack.a1, &lowTrack.a2,
                         &lowTrack.compressorGain, &lowTrack.boostGain, &lowTrack.level, &midHighTrack.midDb,
                         &midHighTrack.midGain, &midHighTrack.highDb, &midHighTrack.highGain })
        track->assign (static_cast<size_t> (maxBlock), 0.0f);
    for (auto* track : { &presenceTrack.knob, &presenceTrack.probeGain, &presenceTrack.fastMeanSquare,
                         &presenceTrack.slowMeanSquare, &presenceTrack.shelfDb, &presenceTrack.shelfGain })
        track->assign (static_cast<size_t> (maxBlock), 0.0f);

    for (size_t c = 0; c < 2; ++c)
    {
        for (auto* band : { &fixedLowBell[c], &fixedUpperBell[c], &presenceShelf[c], &presenceProbeShelf[c],
                            &midBell[c], &highBell[c], &satVoicingBell[c], &satPostShelf[c] })
            band->prepare (fsF);

        fixedLowBell[c].setParameters (SvfEqBand::bell, fixedLowBellHz, fixedLowBellDb, fixedLowBellQ);
        fixedUpperBell[c].setParameters (SvfEqBand::bell, fixedUpperBellHz, fixedUpperBellDb, fixedUpperBellQ);
        lowCutShelf[c].prepare (fsF);

        lowBoostFilter[c].prepare (spec);
        lowBoostFilter[c].setMode (tavone::dsp::ThreePoleFilter::lowPass);
        lowBoostFilter[c].setCutoffFrequency (lowBoostCutoffHz);

        satHighPass[c].setDesign (tavone::dsp::FirstOrderFilter::highPass, sampleRate,
                                  tavone::dsp::designFrequency (satHighPassHz, fsF));
    }

    lowShelfAngle = tavone::dsp::RbjBiquad::angleOf (lowShelfHz, fsF);
    toneDesigned = {};
    lowBoostCompressor.prepare (sampleRate, lowBoostThresholdDb, lowBoostRatio, lowBoostAttack, lowBoostRelease, lowBoostKneeDb);
    parallelCompressor.prepare (sampleRate, pcompRestThresholdDb, pcompRatio, pcompAttack, pcompRelease, pcompKneeDb);
    presenceFastFollower.prepare (sampleRate, presenceFastAttackMs, presenceFastReleaseMs);
    presenceSlowFollower.prepare (sampleRate, presenceSlowAttackMs, presenceSlowReleaseMs);

    for (auto* smoother : { &lowSmoother, &presenciaSmoother, &midSmoother, &highSmoother })
        smoother->reset (sampleRate, rampSeconds);

    for (auto* smoother : { &pcompActive, &pcompThresholdDb, &pcompMakeupDb })
        smoother->reset (sampleRate, narrowRampSeconds);

    limiter.prepare (sampleRate);
    const int latency = limiter.lookahead - 1 + static_cast<int> (std::lround (preSatOversampler->getLatencyInSamples()));

    size_t numStates = 0;
    forEachChainState ([&numStates] (const float*, size_t count) { numStates += count; });
    stateBeforeChunk.assign (numStates, 0.0f);

    bypassDelay.prepare (inputChannels, latency);
    delayedInput.setSize (inputChannels, maxBlock);
    bypassFade.reset (sampleRate, rampSeconds);

    reset();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

// The start of a render, for a preparation and for a host that restarts the plug-in: silence behind every
// state, the tone controls at their parameters' values, the gains at the targets they last had (0 before the
// first chunk, so a new instance fades in), the parallel compressor at rest and ramping to its knob in the next
// chunks; designs kept. Allocates nothing.
void TavoneBassAudioProcessor::reset()
{
    satIdle = {};
    pcompIdle = {};
    restPoint.valid = false;

    for (auto* gain : { &inputGain, &outputGain, &satDriveGain, &satMixGain })
        gain->reset();

    const std::pair<LinearSmoother*, std::atomic<float>*> toneControls[] {
        { &lowSmoother, lowParam }, { &presenciaSmoother, presenciaParam }, { &midSmoother, midParam }, { &highSmoother, highParam }
    };
    for (auto [smoother, param] : toneControls)
        smoother->setCurrentAndTargetValue (plainValueOf (param));

    bypassFade.setCurrentAndTargetValue (plainValueOf (bypassParam) > switchOnAbove ? 1.0f : 0.0f);
    bypassHoldSamples = 0;

    clearSignalState();
}

// Clears every signal state of the chain without allocating: filters, envelopes, oversamplers, limiter and
// meters start from silence, the parallel compressor from rest. Designs and parameter smoothers stay.
void TavoneBassAudioProcessor::clearSignalState()
{
    inputMeter.reset();
    outputMeter.reset();

    for (auto* oversampler : { preSatOversampler.get(), satOversampler.get() })
        if (oversampler != nullptr)
            oversampler->reset();

    for (size_t c = 0; c < 2; ++c)
    {
        for (auto* band : { &fixedLowBell[c], &fixedUpperBell[c], &presenceShelf[c], &presenceProbeShelf[c],
                            &midBell[c], &highBell[c], &satVoicingBell[c], &satPostShelf[c] })
            band->s1 = band->s2 = 0.0f;

        lowCutShelf[c].x1 = lowCutShelf[c].x2 = lowCutShelf[c].y1 = lowCutShelf[c].y2 = 0.0f;
        lowBoostFilter[c].reset();
        satHighPass[c].reset();
    }

    lowBoostCompressor.envelopeDb = 0.0f;
    parallelCompressor.envelopeDb = 0.0f;
    presenceFastFollower.meanSquare = 0.0f;
    presenceSlowFollower.meanSquare = 0.0f;

    snapParallelCompression (pcompActive, pcompThresholdDb, pcompMakeupDb, pcompAtRest);

    limiter.reset();
    bypassDelay.reset();
}

//==============================================================================================================
void TavoneBassAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    tavone::forEachChunk (buffer, maxChunkSize, [this] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, false); });
}

// The host's own bypass switch lands here instead of processBlock; it bypasses exactly like BYPASS.
void TavoneBassAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    tavone::forEachChunk (buffer, maxChunkSize, [this] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, true); });
}

void TavoneBassAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    // An empty block lets no time pass: nothing is read, nothing advances.
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    for (int c = getTotalNumInputChannels(); c < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    // Before the first preparation nothing is sized: the audio passes untouched.
    if (maxChunkSize == 0)
        return;

    // Every scratch buffer holds the prepared chunk size, and the slicer never hands over more. A longer chunk
    // would be a fault in this file, not the host's: in every build it leaves as silence, never half processed.
    if (numSamples > maxChunkSize)
    {
        jassertfalse;
        buffer.clear();
        return;
    }

    chunkControls = readControls();
    const bool bypassed = hostBypassed || chunkControls.bypass > switchOnAbove;
    bypassFade.setTargetValue (bypassed ? 1.0f : 0.0f);

    // Only a chunk of +0 samples can be skipped, or show that the chain is at rest.
    const bool silentInput = skipsSilence && ! bypassed && isSilentChunk (buffer);
    if (silentInput && skipsSilentChunk (buffer))
        return;

    // What the chain remembers is kept, to compare with after the chunk.
    const auto lastRest = restPoint;
    restPoint.valid = false;
    probingRest = silentInput;
    if (probingRest)
        keepChainState();

    delayInput (buffer);

    if (bypassed && ! bypassFade.isSmoothing())
    {
        // Fully bypassed: the delayed input leaves, nothing else runs, everything holds its state but the
        // limiter, which restarts empty. Its silent first samples stay under the dry signal when bypass ends.
        for (int c = 0; c < std::min (buffer.getNumChannels(), delayedInput.getNumChannels()); ++c)
            buffer.copyFrom (c, 0, delayedInput, c, 0, numSamples);
        limiter.reset();
        bypassHoldSamples = limiter.lookahead - 1;
        return;
    }

    runChain (buffer);

    if (bypassFade.isSmoothing() || bypassHoldSamples > 0)
        crossfadeWithDelayedInput (buffer);

    // A non-finite sample from the host (or a value too large for the filters) would otherwise stay in some
    // state and silence the chain until the next preparation: mute this chunk and start again from silence.
    if (hasNonFiniteState (buffer))
    {
        buffer.clear();
        clearSignalState();
        nonFiniteGuardTrips.fetch_add (1, std::memory_order_relaxed);
    }

    outputMeter.process (buffer);

    std::array<float, 2> output {};
    if (probingRest && limiterInputSteady && isSteadyChunk (buffer, &output) && chainIsSteady() && chainStateKept())
    {
        const bool sameRest = lastRest.valid && lastRest.controls.sameBitsAs (chunkControls)
                           && lastRest.paths.sameAs (chainPaths)
                           && std::equal (output.begin(), output.end(), lastRest.output.begin(), tavone::dsp::sameBits);
        restPoint = { true, chunkControls, chainPaths, sameRest ? std::gcd (lastRest.period, numSamples) : numSamples, output };
    }
}

TavoneBassAudioProcessor::Controls TavoneBassAudioProcessor::readControls() const noexcept
{
    return { plainValueOf (inGainParam), plainValueOf (outGainParam), plainValueOf (lowParam), plainValueOf (presenciaParam),
             plainValueOf (midParam), plainValueOf (highParam), plainValueOf (satTypeParam), plainValueOf (satDriveParam),
             plainValueOf (satMixParam), plainValueOf (satSoloParam), plainValueOf (pcompMixParam), plainValueOf (bypassParam) };
}

// A chunk of +0 samples (the caller has seen to that) at rest, with the controls the chain rested with and a length it was found at rest over:
// running the chain would give the output it gave at rest (+0, or what a stopped filter still gives) and change
// nothing but its clocks, which move here instead. The idle rules were steady at rest, so they keep their answers
// while the controls stay.
bool TavoneBassAudioProcessor::skipsSilentChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (! restPoint.valid || numSamples % restPoint.period != 0 || ! chunkControls.sameBitsAs (restPoint.controls))
        return false;

    const double seconds = numSamples / currentSampleRate;
    satIdle.skips (chunkControls.needSaturation(), seconds);
    pcompIdle.skips (parallelCompressionFor (chunkControls.pcompMix).active > 0.0f, seconds);
    bypassDelay.skipSilence (numSamples);
    limiter.skipSteadyInput (numSamples);
    for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
        if (! tavone::dsp::isPositiveZero (restPoint.output[static_cast<size_t> (c)]))
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), restPoint.output[static_cast<size_t> (c)], numSamples);
    skippedSilentChunks.fetch_add (1, std::memory_order_relaxed);
    return true;
}

// Every state that the chain's recursions and histories carry from one sample to the next, running or not: the
// filters, followers and envelopes, the meters' levels and the oversamplers' histories. The limiter's and the
// bypass delay's states move with time even in silence: they have tests of their own (chainIsSteady).
template <typename Visit>
void TavoneBassAudioProcessor::forEachChainState (Visit&& visit) const
{
    const auto visitStates = [&visit] (const auto& units)
    {
        for (const auto& unit : units)
        {
            const auto states = unit.states();
            visit (states.data(), states.size());
        }
    };

    for (const auto* bands : { &fixedLowBell, &fixedUpperBell, &satVoicingBell, &satPostShelf, &presenceProbeShelf,
                               &presenceShelf, &midBell, &highBell })
        visitStates (*bands);
    visitStates (satHighPass);
    visitStates (lowCutShelf);
    visitStates (lowBoostFilter);

    for (const float* value : { &presenceFastFollower.meanSquare, &presenceSlowFollower.meanSquare, &lowBoostCompressor.envelopeDb,
                                &parallelCompressor.envelopeDb, &inputMeter.meanSquare, &outputMeter.meanSquare })
        visit (value, size_t { 1 });

    preSatOversampler->forEachHistory (visit);
    satOversampler->forEachHistory (visit);
}

void TavoneBassAudioProcessor::keepChainState() noexcept
{
    size_t kept = 0;
    forEachChainState ([this, &kept] (const float* values, size_t count)
    {
        std::memcpy (stateBeforeChunk.data() + kept, values, count * sizeof (float));
        kept += count;
    });
}

// Whether every state has the bits keepChainState kept.
bool TavoneBassAudioProcessor::chainStateKept() const noexcept
{
    size_t kept = 0;
    bool same = true;
    forEachChainState ([this, &kept, &same] (const float* values, size_t count)
    {
        same = same && std::memcmp (stateBeforeChunk.data() + kept, values, count * sizeof (float)) == 0;
        kept += count;
    });
    return same;
}

// Nothing that moves by itself moves: no control ramps, no gain or bypass fades, no idle rule counts towards its
// stop, no clip is held, the limiter is steady, and the bypass delay holds +0.
bool TavoneBassAudioProcessor::chainIsSteady() const noexcept
{
    const bool anySmoothing = bypassFade.isSmoothing() || inputGain.isSmoothing() || outputGain.isSmoothing()
                           || satDriveGain.isSmoothing() || satMixGain.isSmoothing() || lowSmoother.isSmoothing()
                           || presenciaSmoother.isSmoothing() || midSmoother.isSmoothing() || highSmoother.isSmoothing()
                           || pcompActive.isSmoothing() || pcompThresholdDb.isSmoothing() || pcompMakeupDb.isSmoothing();

    return ! anySmoothing && bypassHoldSamples == 0 && satIdle.isSteady() && pcompIdle.isSteady()
        && inputMeter.clipHoldCounter == 0 && outputMeter.clipHoldCounter == 0 && limiter.isSteady() && bypassDelay.isSilent();
}

void TavoneBassAudioProcessor::delayInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), delayedInput.getNumChannels());
    bypassDelay.process (buffer.getArrayOfReadPointers(), delayedInput.getArrayOfWritePointers(), numChannels,
                         std::min (buffer.getNumSamples(), delayedInput.getNumSamples()));
}

//==============================================================================================================
// The chain in signal order, and the passes that run it ("|": one pass runs both, side by side):
//
//   input gain, input meter                                      runChain
//   saturation path's entry: the signal here, entry and drive
//     gains                                                      runSaturationEntry
//   pre-saturation, 4x oversampled                               runPreSaturation
//   fixed bells | saturation path's pre-gain, high-pass and
//     voicing bell                                               runFixedBellsAndSaturationFilters
//   saturation path's curve (4x); soloed, its shelf and post-gain
//     replace the signal (the tone section is skipped)           runSaturationCurve
//   saturation path's shelf, post-gain and mix into the signal,
//     then LOW's cut shelf | LOW's boost path's low-pass |
//     PRESENCIA's probe and followers                            runToneDetectorFilters
//   LOW's boost path's compressor and level                      runLowBoostCompressor
//   PRESENCIA's shelf gain for every sample                      runPresenciaGains
//   PRESENCIA's shelf, LOW's boost joining, MID, HIGH            runPresenceShelfLowJoinMidHigh
//   parallel compressor                                          runParallelCompressor
//   limiter, output gain                                         runChain
//
// Why the passes are cut where they are: independent recursions in one loop (both channels, the main signal
// beside a parallel path, filters in series) let the processor overlap them, so related filters share a pass. A
// call into a library (a logarithm, a power, the framework's filters) inside such a loop makes the compiler keep
// every filter's state in memory across the call, which costs more than the call itself. So those calls run in
// passes of their own: the compressors' gains, PRESENCIA's levels and linear gains and the tone controls' designs
// (one for every sample while a knob ramps) are worked out for the whole chunk ahead of the filters that use
// them.
void TavoneBassAudioProcessor::runChain (juce::AudioBuffer<float>& buffer)
{
    const ChainChunk chunk = beginChunk (buffer);
    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.setGainLinear (inputGainFor (chunkControls.inGain));
    inputGain.process (context);
    inputMeter.process (buffer);

    const SaturationControls saturation { chunkControls.satSolo > switchOnAbove,
                                          static_cast<int> (chunkControls.satType) == modernoChoice, chunkControls.satMix };
    const bool saturating = ! satIdle.skips (chunkControls.needSaturation(), chunk.seconds);

    if (saturating)
        runSaturationEntry (chunk, saturation);
    runPreSaturation (buffer);
    runFixedBellsAndSaturationFilters (chunk, saturating ? &saturation : nullptr);
    const bool soloed = saturating && saturation.solo;
    if (saturating)
        runSaturationCurve (chunk, saturation);

    if (! soloed)
    {
        runToneDetectorFilters (chunk, saturating ? &saturation : nullptr);
        runLowBoostCompressor (chunk);
        runPresenciaGains (chunk);
        runPresenceShelfLowJoinMidHigh (chunk);
    }

    const bool compressing = runParallelCompressor (chunk);
    chainPaths = { saturating, soloed, compressing };
    if (probingRest)
        limiterInputSteady = isSteadyChunk (buffer);
    limiter.processSamples (chunk.main.left, chunk.main.right, chunk.numSamples);

    outputGain.setGainLinear (outputGainFor (chunkControls.outGain));
    outputGain.process (context);
}

// The chunk as every stage sees it: the parallel paths' buffers sized to it (within what the preparation
// allocated), and the first one or two channels of each, in the same layout as the main signal's.
TavoneBassAudioProcessor::ChainChunk TavoneBassAudioProcessor::beginChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    for (auto* path : { &lowBoostBuffer, &satBuffer })
        path->setSize (numChannels, numSamples, false, false, true);

    const auto pairOf = [numChannels] (juce::AudioBuffer<float>& b)
    { return ChannelPair { b.getWritePointer (0), numChannels > 1 ? b.getWritePointer (1) : nullptr }; };

    return { numSamples, numSamples / currentSampleRate, pairOf (buffer), pairOf (lowBoostBuffer), pairOf (satBuffer) };
}

// The saturation path starts from the signal after the input gain, apart from the main signal until it joins it.
void TavoneBassAudioProcessor::runSaturationEntry (const ChainChunk& chunk, const SaturationControls& controls)
{
    const auto& voicing = voicingFor (controls.moderno);

    forEachChannel (chunk.saturation, chunk.main, [&] (float* path, const float* main)
                    { juce::FloatVectorOperations::copyWithMultiply (path, main, satEntryGain, chunk.numSamples); });

    juce::dsp::AudioBlock<float> block (satBuffer);
    satDriveGain.setGainLinear (satDriveGainFor (chunkControls.satDrive));
    satDriveGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (auto& bell : satVoicingBell)
        bell.setParameters (voicing.bellMode, voicing.bellHz, voicing.bellDb, voicing.bellQ);
}

void TavoneBassAudioProcessor::runPreSaturation (juce::AudioBuffer<float>& buffer)
{
    auto block = oversamplerBlock (buffer, *preSatOversampler);
    auto oversampled = preSatOversampler->processSamplesUp (block);

    for (size_t c = 0; c < oversampled.getNumChannels(); ++c)
        applyPreSaturationCurve (oversampled.getChannelPointer (c), oversampled.getNumSamples());

    preSatOversampler->processSamplesDown (block);
}

void TavoneBassAudioProcessor::runFixedBellsAndSaturationFilters (const ChainChunk& chunk, const SaturationControls* saturation) noexcept
{
    const auto fixedBells = [] (auto& lowBells, auto& upperBells, size_t c, float x)
    { return upperBells[c].processSample (lowBells[c].processSample (x)); };

    if (saturation == nullptr)
    {
        onWorkingCopies (chunk.numSamples, [&] (auto& lowBells, auto& upperBells)
        {
            processChannelPair (chunk.main, chunk.numSamples, [&] (size_t c, float x) { return fixedBells (lowBells, upperBells, c, x); });
        }, fixedLowBell, fixedUpperBell);
        return;
    }

    float* const main0 = chunk.main.left;
    float* const main1 = chunk.main.right;
    float* const sat0 = chunk.saturation.left;
    float* const sat1 = chunk.saturation.right;
    const float preGain = voicingFor (saturation->moderno).preGain;

    onWorkingCopies (chunk.numSamples, [&] (auto& lowBells, auto& upperBells, auto& highPasses, auto& voicingBells)
    {
        const auto saturationFilters = [&] (size_t c, float x)
        { return voicingBells[c].processSample (highPasses[c].processSample (x * preGain)); };

        for (int i = 0; i < chunk.numSamples; ++i)
        {
            main0[i] = fixedBells (lowBells, upperBells, 0, main0[i]);
            sat0[i] = saturationFilters (0, sat0[i]);
            if (main1 != nullptr)
            {
                main1[i] = fixedBells (lowBells, upperBells, 1, main1[i]);
                sat1[i] = saturationFilters (1, sat1[i]);
            }
        }
    }, fixedLowBell, fixedUpperBell, satHighPass, satVoicingBell);
}

// The saturation path's curve, 4x oversampled. Soloed, the path's shelf and post-gain follow here and the path
// replaces the main signal (the tone section is skipped). Mixed, only its mix gain for every sample is worked out
// here: the shelf, the post-gain and the mix join the main signal in the tone section's first pass, where the
// shelf's recursion overlaps the tone filters' own.
void TavoneBassAudioProcessor::runSaturationCurve (const ChainChunk& chunk, const SaturationControls& controls)
{
    const auto& voicing = voicingFor (controls.moderno);

    auto shaped = oversamplerBlock (satBuffer, *satOversampler);
    auto oversampled = satOversampler->processSamplesUp (shaped);

    for (size_t c = 0; c < oversampled.getNumChannels(); ++c)
        (controls.moderno ? applyModernoCurve : applyHardRockCurve) (oversampled.getChannelPointer (c), oversampled.getNumSamples());

    satOversampler->processSamplesDown (shaped);

    for (auto& shelf : satPostShelf)
        shelf.setParameters (voicing.shelfMode, voicing.shelfHz, voicing.shelfDb, voicing.shelfQ);

    if (controls.solo)
    {
        processChannelPair (chunk.saturation, chunk.numSamples, [this, &voicing] (size_t c, float x)
                            { return satPostShelf[c].processSample (x) * voicing.postGain; });
        forEachChannel (chunk.main, chunk.saturation, [&] (float* main, const float* path)
                        { juce::FloatVectorOperations::copyWithMultiply (main, path, satSoloGain, chunk.numSamples); });
        return;
    }

    // The gain stage applied to ones gives its gain for every sample.
    float* mixGain = satMixTrack.data();
    std::fill (mixGain, mixGain + chunk.numSamples, 1.0f);
    juce::dsp::AudioBlock<float> gains (&mixGain, 1, static_cast<size_t> (chunk.numSamples));
    satMixGain.setGainLinear (satMixGainFor (controls.mix));
    satMixGain.process (juce::dsp::ProcessContextReplacing<float> (gains));
}

//==============================================================================================================
// The tone section's designs come ahead of its filters: the knobs' positions for every sample while one ramps
// (else once for the chunk), then what they decide, in passes that vectorise: the tone controls' gains are
// converted from dB as the detectors' levels are (fastDecibelsToGain, within 2e-6 of the library's power). The
// filter loops only pick each sample's design up.
//
// First the filters that feed detectors, in one pass, after the saturation path (when it runs and is not soloed)
// has joined the main signal through its shelf, post-gain and mix gain: LOW's cut shelf on the main signal; LOW's boost path, the
// signal before the shelf low-passed, whose peaks its compressor turns into gains; and PRESENCIA's probe shelves
// on the signal after the cut, modelling the fully boosted signal, with two followers of its fast and its running
// level. Their recursions are independent, so the processor overlaps them. The boost path keeps running at
// LOW <= 0 (where nothing of it joins), so it is settled when LOW turns up.
void TavoneBassAudioProcessor::runToneDetectorFilters (const ChainChunk& chunk, const SaturationControls* joining) noexcept
{
    using tavone::dsp::RbjBiquad;
    const int numSamples = chunk.numSamples;
    float* const main0 = chunk.main.left;
    float* const main1 = chunk.main.right;
    float* const boost0 = chunk.lowBoost.left;
    float* const boost1 = chunk.lowBoost.right;

    float* low = lowTrack.knob.data();
    float* b0 = lowTrack.b0.data();
    float* b1 = lowTrack.b1.data();
    float* b2 = lowTrack.b2.data();
    float* a1 = lowTrack.a1.data();
    float* a2 = lowTrack.a2.data();
    float* boostGain = lowTrack.boostGain.data();
    float* level = lowTrack.level.data();
    float* lowPeak = lowTrack.compressorGain.data();
    float* presencia = presenceTrack.knob.data();
    float* probeGain = presenceTrack.probeGain.data();
    float* fast = presenceTrack.fastMeanSquare.data();
    float* slow = presenceTrack.slowMeanSquare.data();

    const bool ramping = readKnobPair (lowSmoother, chunkControls.low, low, presenciaSmoother, chunkControls.presencia, presencia, numSamples);
    const int designs = designsFor (ramping, numSamples);

    // Steady knobs keep the designs at the tracks' start from the last chunk that made them (tiny host blocks
    // would otherwise design again at every call).
    if (! toneDesigned.holds (ramping, low[0], presencia[0]))
    {
        for (int i = 0; i < designs; ++i)
        {
            boostGain[i] = fastDecibelsToGain (lowBoostDb (low[i]));
            level[i] = lowBoostLevel (low[i]);
            probeGain[i] = fastDecibelsToGain (presenceBoostDb (presencia[i]));
        }

        // The cut shelf's amplitude is 10^(dB / 40).
        float* amplitude = lowTrack.amplitude.data();
        for (int i = 0; i < designs; ++i)
            amplitude[i] = fastDecibelsToGain (0.5f * toneCutDb (low[i]));
        RbjBiquad::designLowShelves (amplitude, lowShelfAngle.cosine, lowShelfAngle.sine, lowShelfSlope, designs, b0, b1, b2, a1, a2);
        toneDesigned.remember (ramping, low[0], presencia[0]);
    }
    for (float* track : { boostGain, level, presencia })
        holdFirstValue (track, designs, numSamples);

    setShapeOfPair (presenceProbeShelf, SvfEqBand::highShelf, presenceHz, presenceQ);

    const float* const sat0 = chunk.saturation.left;
    const float* const sat1 = chunk.saturation.right;
    const float* const satMix = satMixTrack.data();
    const float satPostGain = joining != nullptr ? voicingFor (joining->moderno).postGain : 0.0f;

    onWorkingCopies (numSamples, [&] (auto& postShelves, auto& cutShelves, auto& boostFilters, auto& probes, auto& fastFollower,
                                      auto& slowFollower)
    {
        const auto design = [&] (int d)
        {
            for (auto& shelf : cutShelves)
                shelf.setCoefficients (b0[d], b1[d], b2[d], a1[d], a2[d]);

            // The probes run only while PRESENCIA boosts.
            if (presencia[d] > 0.0f)
                for (auto& probe : probes)
                    probe.setGain (presenceBoostDb (presencia[d]), probeGain[d]);
        };

        forEachSampleDesigned (ramping, numSamples, design, [&] (int i)
        {
            float in0 = main0[i];
            float in1 = main1 != nullptr ? main1[i] : in0;
            if (joining != nullptr)
            {
                in0 = in0 + postShelves[0].processSample (sat0[i]) * satPostGain * satMix[i];
                in1 = main1 != nullptr ? in1 + postShelves[1].processSample (sat1[i]) * satPostGain * satMix[i] : in0;
            }
            const float x0 = cutShelves[0].processSample (in0);
            main0[i] = x0;
            const float y0 = boostFilters[0].processSample (in0);
            const float y1 = boostFilters[1].processSample (in1);
            boost0[i] = y0;
            lowPeak[i] = std::max (std::fabs (y0), std::fabs (y1));

            float x1 = x0;
            if (main1 != nullptr)
            {
                x1 = cutShelves[1].processSample (in1);
                main1[i] = x1;
                boost1[i] = y1;
            }

            if (presencia[i] <= 0.0f)
            {
                fastFollower.meanSquare = 0.0f;
                slowFollower.meanSquare = 0.0f;
            }
            else
            {
                const float p0 = probes[0].processSample (x0);
                const float p1 = probes[1].processSample (x1);
                const float peak = std::max (std::fabs (p0), std::fabs (p1));
                fastFollower.process (peak * peak);
                slowFollower.process (peak * peak);
            }
            fast[i] = fastFollower.meanSquare;
            slow[i] = slowFollower.meanSquare;
        });
    }, satPostShelf, lowCutShelf, lowBoostFilter, presenceProbeShelf, presenceFastFollower, presenceSlowFollower);
}

// LOW's boost path, scaled by its compressor's gains, the boost and the knob's level.
void TavoneBassAudioProcessor::runLowBoostCompressor (const ChainChunk& chunk) noexcept
{
    const int numSamples = chunk.numSamples;
    float* const boost0 = chunk.lowBoost.left;
    float* const boost1 = chunk.lowBoost.right;
    float* compressorGain = lowTrack.compressorGain.data();
    const float* boostGain = lowTrack.boostGain.data();
    const float* level = lowTrack.level.data();

    lowBoostCompressor.computeGains (compressorGain, compressorGain, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        boost0[i] = boost0[i] * compressorGain[i] * boostGain[i] * level[i];
        if (boost1 != nullptr)
            boost1[i] = boost1[i] * compressorGain[i] * boostGain[i] * level[i];
    }
}

// PRESENCIA's shelf gain for every sample of the chunk, from its followers' levels: the reduction in dB, then the
// linear gains.
void TavoneBassAudioProcessor::runPresenciaGains (const ChainChunk& chunk) noexcept
{
    const int numSamples = chunk.numSamples;
    const float* knob = presenceTrack.knob.data();
    const float* fast = presenceTrack.fastMeanSquare.data();
    const float* slow = presenceTrack.slowMeanSquare.data();
    float* shelfDb = presenceTrack.shelfDb.data();
    float* shelfGain = presenceTrack.shelfGain.data();

    // A transient above the running level pulls the boost back by its excess in dB, up to the ceiling for the
    // setting; a fast mean square at or below the slow one is no excess. Chosen by bit masks, so that the pass
    // vectorises.
    // A knob at or below 0 cuts: no boost to pull back, and neither level is needed.
    if (*std::max_element (knob, knob + numSamples) <= 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            shelfDb[i] = toneCutDb (knob[i]);
    }
    else
    {
        using tavone::dsp::EnvelopeFollower;
        for (int i = 0; i < numSamples; ++i)
        {
            const float knobValue = knob[i];
            const float excessDb = EnvelopeFollower::levelDbOf (fast[i]) - EnvelopeFollower::levelDbOf (slow[i]);
            const float limitedDb = selectBits (excessDb < 0.0f, 0.0f, std::min (presenceMaxReductionDb (knobValue), excessDb));
            const float reductionDb = selectBits (fast[i] > slow[i], limitedDb, 0.0f);
            shelfDb[i] = selectBits (knobValue <= 0.0f, toneCutDb (knobValue), presenceBoostDb (knobValue) - reductionDb);
        }
    }

    // The shelf's linear gains, for the whole chunk in one pass that vectorises.
    for (int i = 0; i < numSamples; ++i)
        shelfGain[i] = fastDecibelsToGain (shelfDb[i]);
}

// PRESENCIA's shelf with the detector's gains, LOW's boost joining the signal after it, then MID and HIGH.
void TavoneBassAudioProcessor::runPresenceShelfLowJoinMidHigh (const ChainChunk& chunk) noexcept
{
    const int numSamples = chunk.numSamples;
    float* const left = chunk.main.left;
    float* const right = chunk.main.right;
    const float* const boostLeft = chunk.lowBoost.left;
    const float* const boostRight = chunk.lowBoost.right;

    float* midDb = midHighTrack.midDb.data();
    float* midGain = midHighTrack.midGain.data();
    float* highDb = midHighTrack.highDb.data();
    float* highGain = midHighTrack.highGain.data();

    // The knobs' positions, then their gains in dB.
    const bool ramping = readKnobPair (midSmoother, chunkControls.mid, midDb, highSmoother, chunkControls.high, highDb, numSamples);
    const int designs = designsFor (ramping, numSamples);
    for (int i = 0; i < designs; ++i)
    {
        midDb[i] *= toneDbPerUnit;
        highDb[i] *= toneDbPerUnit;
        midGain[i] = fastDecibelsToGain (midDb[i]);
        highGain[i] = fastDecibelsToGain (highDb[i]);
    }

    // Every band keeps its frequency and Q (designed once); the shelf's gain for every sample comes from the
    // detector.
    const float* shelfDb = presenceTrack.shelfDb.data();
    const float* shelfGain = presenceTrack.shelfGain.data();
    setShapeOfPair (presenceShelf, SvfEqBand::highShelf, presenceHz, presenceQ);
    setShapeOfPair (midBell, SvfEqBand::bell, midHz, midHighQ);
    setShapeOfPair (highBell, SvfEqBand::bell, highHz, midHighQ);

    onWorkingCopies (numSamples, [&] (auto& shelves, auto& midBells, auto& highBells)
    {
        const auto design = [&] (int d)
        {
            for (auto& band : midBells)
                band.setGain (midDb[d], midGain[d]);
            for (auto& band : highBells)
                band.setGain (highDb[d], highGain[d]);
        };

        forEachSampleDesigned (ramping, numSamples, design, [&] (int i)
        {
            shelves[0].setGain (shelfDb[i], shelfGain[i]);
            shelves[1].setGain (shelfDb[i], shelfGain[i]);

            const float x0 = shelves[0].processSample (left[i]) + boostLeft[i];
            left[i] = highBells[0].processSample (midBells[0].processSample (x0));
            if (right != nullptr)
            {
                const float x1 = shelves[1].processSample (right[i]) + boostRight[i];
                right[i] = highBells[1].processSample (midBells[1].processSample (x1));
            }
        });
    }, presenceShelf, midBell, highBell);
}

//==============================================================================================================
// Returns whether the compressor ran: an idle one does not.
bool TavoneBassAudioProcessor::runParallelCompressor (const ChainChunk& chunk) noexcept
{
    const auto target = parallelCompressionFor (chunkControls.pcompMix);
    const bool on = target.active > 0.0f;

    // An idle compressor is off, so its target is its resting setting: threshold at rest, no makeup.
    if (pcompIdle.skips (on, chunk.seconds))
    {
        parallelCompressor.envelopeDb = 0.0f;
        snapParallelCompression (pcompActive, pcompThresholdDb, pcompMakeupDb, target);
        return false;
    }

    const int numSamples = chunk.numSamples;
    float* const left = chunk.main.left;
    float* const right = chunk.main.right;

    pcompThresholdDb.setTargetValue (target.thresholdDb);
    pcompMakeupDb.setTargetValue (target.makeupDb);
    pcompActive.setTargetValue (target.active);

    float* active = pcompTrack.active.data();
    float* thresholdDb = pcompTrack.thresholdDb.data();
    float* makeup = pcompTrack.makeupGain.data();
    float* gains = pcompTrack.gain.data();

    // Every sample's settings (they move while a control ramps, else once for the chunk), then the channels' peaks.
    const bool ramping = pcompActive.isSmoothing() || pcompThresholdDb.isSmoothing() || pcompMakeupDb.isSmoothing();
    const int designs = designsFor (ramping, numSamples);
    pcompActive.fill (active, designs);
    pcompThresholdDb.fill (thresholdDb, designs);
    pcompMakeupDb.fill (makeup, designs);
    for (int i = 0; i < designs; ++i)
        makeup[i] = fastDecibelsToGain (makeup[i]);
    for (float* track : { active, thresholdDb, makeup })
        holdFirstValue (track, designs, numSamples);

    for (int i = 0; i < numSamples; ++i)
        gains[i] = channelPeak (left, right, i);

    parallelCompressor.computeGains (gains, thresholdDb, gains, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += active[i] * (left[i] * gains[i] * makeup[i] - left[i]);
        if (right != nullptr)
            right[i] += active[i] * (right[i] * gains[i] * makeup[i] - right[i]);
    }
    return true;
}

//==============================================================================================================
// Linear crossfade between the chain's output and the delayed input. After a full bypass the dry signal
// holds alone while the restarted limiter's delay line fills, so no silent samples are heard.
void TavoneBassAudioProcessor::crossfadeWithDelayedInput (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), delayedInput.getNumChannels());
    const int numSamples = std::min (buffer.getNumSamples(), delayedInput.getNumSamples());
    float* const* wet = buffer.getArrayOfWritePointers();
    const float* const* dry = delayedInput.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        float dryAmount = 1.0f;
        if (bypassHoldSamples > 0)
            --bypassHoldSamples;
        else
            dryAmount = bypassFade.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            wet[c][i] = dryAmount * dry[c][i] + (1.0f - dryAmount) * wet[c][i];
    }
}

bool TavoneBassAudioProcessor::hasNonFiniteState (const juce::AudioBuffer<float>& buffer) const noexcept
{
    // Any infinity or NaN has all exponent bits set.
    constexpr juce::uint32 exponentBits = 0x7f800000u;
    const auto seen = orOfSampleMarks (buffer, [] (juce::uint32 bits) { return (bits & exponentBits) == exponentBits ? 1u : 0u; });

    const auto finite = [] (float x) { return std::isfinite (x); };
    return seen != 0 || ! finite (inputMeter.meanSquare) || ! finite (lowBoostCompressor.envelopeDb)
        || ! finite (parallelCompressor.envelopeDb) || ! finite (presenceFastFollower.meanSquare)
        || ! finite (presenceSlowFollower.meanSquare);
}

//==============================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavoneBassAudioProcessor();
}
