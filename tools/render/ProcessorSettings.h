#pragma once

#include "PluginProcessor.h"


// The processor's parameters as the command line sees them: listed, set by ID in their own units, and saved
// or restored as the plug-in's own state blocks. Every problem is a RenderError.
juce::String describeParameters (TavoneBassAudioProcessor& processor);
void applySetting (TavoneBassAudioProcessor& processor, const juce::String& id, const juce::String& valueText);
// The factory presets, one line each, and one applied by name (any case).
juce::String describeFactoryPresets();
void applyNamedPreset (TavoneBassAudioProcessor& processor, const juce::String& name);
// The latency the processor reports to a host at common sample rates, one line each.
juce::String describeLatency();
void loadStateFile (TavoneBassAudioProcessor& processor, const juce::File& file);
// The same for a state file's bytes; `name` names the file in messages.
void loadStateData (TavoneBassAudioProcessor& processor, const juce::MemoryBlock& block, const juce::String& name);
// What --save-state writes into `file`: the state block, or a VST3 preset file holding it when the name ends in
// ".vstpreset" (its preset named after the file).
juce::MemoryBlock stateFileContents (TavoneBassAudioProcessor& processor, const juce::File& file);

// Lays the processor out for `channels` (1 or 2) and prepares it at `sampleRate` for blocks of `blockSize`, as a
// host that has played before starts it: a block of silence with the values set, then a new preparation. The
// gains and tone controls then start at their values; the parallel compressor fades in from rest.
void startProcessor (TavoneBassAudioProcessor& processor, int channels, double sampleRate, int blockSize);
