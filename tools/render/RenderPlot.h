#pragma once

#include "OfflineRender.h"

// Draws input and output into a PNG: waveform envelopes over time above, average spectra below, both with
// labelled axes. Written through a temporary file.
void writeRenderPlot (const juce::File& file, const AudioClip& input, const AudioClip& output, const juce::String& title);
