#pragma once

#include "PluginProcessor.h"

#include <vector>

// What the processor does to steady sines, measured on the processor itself (mono, as set up by the caller's
// parameters): its magnitude response at a low level, its output level against its input level, and the shape of
// one period of a loud note. Every reading waits until the processor has settled (compressors, envelopes and
// filters included) and reads only the fundamental, or the RMS over whole periods.
namespace measure
{
// Response: stepped sines at this level, where the compressors and the limiter rest.
inline constexpr double responseLevelDb = -40.0;
inline constexpr double lowestHz = 20.0, highestHz = 20000.0;
inline constexpr int pointsPerOctave = 12;

// Transfer: a 100 Hz sine from -60 to +6 dBFS in 1 dB steps; the waveform is one period at -6 dBFS.
inline constexpr double transferHz = 100.0;
inline constexpr double transferLowestDb = -60.0, transferHighestDb = 6.0, transferStepDb = 1.0;
inline constexpr double waveformLevelDb = -6.0;

// The rates a measurement may run at: those the processor is made for.
inline constexpr double lowestRate = 8000.0, highestRate = 384000.0;

struct Point
{
    double x = 0.0;        // frequency in Hz, or input level in dBFS
    double db = 0.0;       // gain in dB, or output level in dBFS
    double peakDb = 0.0;   // transfer only: the output's highest peak in dBFS
};

// The magnitude response at the frequencies a response plot shows that lie below the rate's Nyquist limit.
std::vector<Point> response (TavoneBassAudioProcessor& processor, double sampleRate);

// Output level against input level, both RMS levels in dBFS where a full-scale sine reads 0 dBFS (the RMS
// + 3.01 dB), so that a stage that only scales gives a line of slope 1; and the output's peak, which the limiter
// holds under its ceiling whatever the RMS does.
std::vector<Point> transfer (TavoneBassAudioProcessor& processor, double sampleRate);

// One period of the settled output for a sine at waveformLevelDb, starting where the input's period starts.
std::vector<float> waveformPeriod (TavoneBassAudioProcessor& processor, double sampleRate);
} // namespace measure
