#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The embedded demo: about ten seconds of a synthesised electric bass (a plucked-string model) playing a groove
// in E minor that goes from soft fingerstyle to hard picking, with slides. Mono, deterministic.
juce::AudioBuffer<float> synthesiseDemoBassLine (double sampleRate);
