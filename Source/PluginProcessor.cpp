#include "PluginProcessor.h"

#include "ChunkSlicer.h"
#include "PluginEditor.h"
#include "StateBlock.h"

namespace
{
const juce::String pluginName { "WYV Tavone Bass" };

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    auto parameters = tavone::createParameters();
    return { parameters.begin(), parameters.end() };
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
    effect.prepare ({ sampleRate, std::max (1, maximumExpectedSamplesPerBlock) }, std::max (1, getTotalNumInputChannels()));
    reset();

    if (effect.getLatencySamples() != getLatencySamples())
        setLatencySamples (effect.getLatencySamples());
}

// The start of a render, for a preparation and for a host that restarts the plug-in, from the parameters' values.
void TavoneBassAudioProcessor::reset()
{
    effect.reset (readControls());
}

//==============================================================================================================
void TavoneBassAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    tavone::forEachChunk (buffer, effect.getMaxChunkSize(), [this] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, false); });
}

// The host's own bypass switch lands here instead of processBlock; it bypasses exactly like BYPASS.
void TavoneBassAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    tavone::forEachChunk (buffer, effect.getMaxChunkSize(), [this] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, true); });
}

// The host's buffer, as the effect takes it: output channels beyond the inputs silent, every parameter read once.
// Before the first preparation nothing is sized, and the audio passes untouched.
void TavoneBassAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    for (int c = getTotalNumInputChannels(); c < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    // The slicer never hands over more than the prepared size; a longer chunk would be a fault in this file.
    jassert (numSamples <= effect.getMaxChunkSize() || ! effect.isPrepared());
    const tavone::dsp::ChannelSpan channels { buffer.getArrayOfWritePointers(), static_cast<size_t> (buffer.getNumChannels()),
                                              static_cast<size_t> (numSamples) };
    effect.processChunk (channels, readControls(), hostBypassed);
}

tavone::chain::Controls TavoneBassAudioProcessor::readControls() const noexcept
{
    return tavone::chain::Controls::inHostOrder ([this] (size_t index) { return tavone::plainValueOf (parameterValues[index]); });
}

//==============================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavoneBassAudioProcessor();
}
