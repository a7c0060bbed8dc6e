#pragma once

#include "PluginProcessor.h"

#include "../common/CommandLineTool.h"

using tavone::tools::writeFileAtomically;

// The processor's parameters as the command line sees them: listed, set by ID in their own units, and saved
// or restored as the plug-in's own state blocks. Every problem is a RenderError.
juce::String describeParameters (TavoneBassAudioProcessor& processor);
void applySetting (TavoneBassAudioProcessor& processor, const juce::String& id, const juce::String& valueText);
// The factory presets, one line each, and one applied by name (any case).
juce::String describeFactoryPresets();
void applyNamedPreset (TavoneBassAudioProcessor& processor, const juce::String& name);
void loadStateFile (TavoneBassAudioProcessor& processor, const juce::File& file);
void saveStateFile (TavoneBassAudioProcessor& processor, const juce::File& file);
