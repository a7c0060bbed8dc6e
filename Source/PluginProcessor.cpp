#include "PluginProcessor.h"

#include "ChunkSlicer.h"
#include "PluginEditor.h"
#include "StateBlock.h"

#include <cstring>
#include <numeric>

namespace
{
const juce::String pluginName { "WYV Tavone Bass" };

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

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    auto parameters = tavone::createParameters();
    return { parameters.begin(), parameters.end() };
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
      parameters (*this, nullptr, "Parameters", parameterLayout())
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = parameters.getRawParameterValue (ParamIDs::all[i]);
}

TavoneBassAudioProcessor::~TavoneBassAudioProcessor() = default;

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
void TavoneBassAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TavoneBassAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = tavone::stateblock::xmlOf (data, sizeInBytes);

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
            else if (child.hasProperty ("value") && tavone::stateblock::isUnreadableValue (child["value"]))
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
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);
    const int inputChannels = std::max (1, getTotalNumInputChannels());
    currentSampleRate = sampleRate;
    maxChunkSize = maxBlock;
    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);
    chain.prepare ({ sampleRate, maxBlock }, inputChannels);
    const int latency = chain.getLatencySamples();

    size_t numStates = 0;
    forEachState ([&numStates] (const float*, size_t count) { numStates += count; });
    stateBeforeChunk.assign (numStates, 0.0f);

    bypassDelay.prepare (inputChannels, latency);
    delayedInput.setSize (inputChannels, maxBlock);
    bypassFade.reset (sampleRate, tavone::tuning::rampSeconds);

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
    restPoint.valid = false;
    const auto controls = readControls();
    bypassFade.setCurrentAndTargetValue (controls.bypass > ParamRanges::switchOnAbove ? 1.0f : 0.0f);
    bypassHoldSamples = 0;
    chain.reset (controls);
    clearSignalState();
}

// Clears every signal state without allocating: the chain's filters, envelopes, oversamplers and limiter, the
// meters and the bypass delay start from silence, the parallel compressor from rest. Designs and parameter
// smoothers stay.
void TavoneBassAudioProcessor::clearSignalState() noexcept
{
    inputMeter.reset();
    outputMeter.reset();
    chain.clear();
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
    const bool bypassed = hostBypassed || chunkControls.bypass > ParamRanges::switchOnAbove;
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
        keepState();

    delayInput (buffer);

    if (bypassed && ! bypassFade.isSmoothing())
    {
        // Fully bypassed: the delayed input leaves, nothing else runs, everything holds its state but the
        // limiter, which restarts empty. Its silent first samples stay under the dry signal when bypass ends.
        for (int c = 0; c < std::min (buffer.getNumChannels(), delayedInput.getNumChannels()); ++c)
            buffer.copyFrom (c, 0, delayedInput, c, 0, numSamples);
        chain.limiter().reset();
        bypassHoldSamples = chain.limiter().lookahead - 1;
        return;
    }

    const tavone::dsp::ChannelSpan channels { buffer.getArrayOfWritePointers(), static_cast<size_t> (buffer.getNumChannels()),
                                              static_cast<size_t> (numSamples) };
    chainPaths = chain.process (channels, chunkControls, inputMeter, probingRest, limiterInputSteady);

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

    outputMeter.process (channels.firstChannels (2));

    std::array<float, 2> output {};
    if (probingRest && limiterInputSteady && tavone::chain::isSteadyChunk (channels, &output) && isSteady() && stateKept())
    {
        const bool sameRest = lastRest.valid && lastRest.controls.sameBitsAs (chunkControls) && lastRest.paths.sameAs (chainPaths)
                           && std::equal (output.begin(), output.end(), lastRest.output.begin(), tavone::dsp::sameBits);
        restPoint = { true, chunkControls, chainPaths, sameRest ? std::gcd (lastRest.period, numSamples) : numSamples, output };
    }
}

TavoneBassAudioProcessor::Controls TavoneBassAudioProcessor::readControls() const noexcept
{
    const auto value = [this] (size_t index) { return tavone::plainValueOf (parameterValues[index]); };
    return { value (0), value (1), value (2), value (3), value (4), value (5), value (6), value (7), value (8), value (9), value (10), value (11) };
}

//==============================================================================================================
// Rest is recognised by what the chain does with silence: a chunk of +0 samples that left every recursion's and
// history's state with the bits it had (forEachState), gave the limiter one steady value per channel and the output
// another, and moved no control, fade or idle rule, shows a state the chain keeps in silence. Flushing to zero ends
// most tails at +0; but a recursion whose every update has fallen below the smallest normal number stops where it
// is (near 1e-37) and holds there, and such a filter keeps giving a value that small. Every chunk of +0 samples
// whose length is a multiple of the rest's period (the chunks so found can only repeat a cycle that fits them all)
// then gives the rest's output again and leaves every state as it is, but for the limiter's clock, the bypass
// delay's position and the idle rules' time: it is not run.
//
// A chunk of +0 samples (the caller has seen to that) at rest, with the controls the chain rested with and a length
// it was found at rest over: running the chain would give the output it gave at rest (+0, or what a stopped filter
// still gives) and change nothing but its clocks, which move here instead. The idle rules were steady at rest, so
// they keep their answers while the controls stay.
bool TavoneBassAudioProcessor::skipsSilentChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (! restPoint.valid || numSamples % restPoint.period != 0 || ! chunkControls.sameBitsAs (restPoint.controls))
        return false;

    chain.skipSilence (numSamples, chunkControls);
    bypassDelay.skipSilence (numSamples);
    for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
        if (! tavone::dsp::isPositiveZero (restPoint.output[static_cast<size_t> (c)]))
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), restPoint.output[static_cast<size_t> (c)], numSamples);
    skippedSilentChunks.fetch_add (1, std::memory_order_relaxed);
    return true;
}

// The chain's states and the meters' levels.
template <typename Visit>
void TavoneBassAudioProcessor::forEachState (Visit&& visit) const
{
    chain.forEachState (visit);
    for (const float* value : { &inputMeter.meanSquare, &outputMeter.meanSquare })
        visit (value, size_t { 1 });
}

void TavoneBassAudioProcessor::keepState() noexcept
{
    size_t kept = 0;
    forEachState ([this, &kept] (const float* values, size_t count)
    {
        std::memcpy (stateBeforeChunk.data() + kept, values, count * sizeof (float));
        kept += count;
    });
}

// Whether every state has the bits keepState kept.
bool TavoneBassAudioProcessor::stateKept() const noexcept
{
    size_t kept = 0;
    bool same = true;
    forEachState ([this, &kept, &same] (const float* values, size_t count)
    {
        same = same && std::memcmp (stateBeforeChunk.data() + kept, values, count * sizeof (float)) == 0;
        kept += count;
    });
    return same;
}

// The chain is steady, the bypass neither fades nor holds, no clip is held, and the bypass delay holds +0.
bool TavoneBassAudioProcessor::isSteady() const noexcept
{
    return chain.isSteady() && ! bypassFade.isSmoothing() && bypassHoldSamples == 0 && inputMeter.clipHoldCounter == 0
        && outputMeter.clipHoldCounter == 0 && bypassDelay.isSilent();
}

//==============================================================================================================
void TavoneBassAudioProcessor::delayInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), delayedInput.getNumChannels());
    bypassDelay.process (buffer.getArrayOfReadPointers(), delayedInput.getArrayOfWritePointers(), numChannels,
                         std::min (buffer.getNumSamples(), delayedInput.getNumSamples()));
}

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
    return seen != 0 || ! std::isfinite (inputMeter.meanSquare) || chain.hasNonFiniteState();
}

//==============================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavoneBassAudioProcessor();
}
