#include "Measurements.h"

#include "ProcessorSettings.h"

#include <cmath>

namespace measure
{
namespace
{
constexpr int blockSize = 512;
// A reading is settled when it moves by less than this from one window to the next; the first window starts
// after the shortest settling time, and the longest one ends the wait whatever the reading does.
constexpr double settledWithinDb = 0.002;
constexpr double shortestSettleSeconds = 0.2, longestSettleSeconds = 8.0;
// Each reading covers at least this long, in whole periods of the sine.
constexpr double windowSeconds = 0.05;
// Responses stop short of the Nyquist limit, where the oversampling's filters take over.
constexpr double highestFractionOfRate = 0.45;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

// A sine through the processor, mono, block by block. The processor starts from silence once; each new
// frequency or level then follows on from the last without a break in the wave (a stepped sine), so that what
// settles slowly (the envelope followers) starts each step close to where it ends.
class SineThroughProcessor
{
public:
    SineThroughProcessor (TavoneBassAudioProcessor& processorToUse, double rate)
        : processor (processorToUse), sampleRate (rate), block (1, blockSize)
    {
        startProcessor (processor, 1, sampleRate, blockSize);
    }

    ~SineThroughProcessor() { processor.releaseResources(); }

    void step (double newFrequency, double newAmplitude)
    {
        frequency = newFrequency;
        amplitude = newAmplitude;
    }

    // The next `count` samples of output. The processor's latency stays in: only levels and shapes of a steady
    // sine are read, so where the output starts does not matter.
    const std::vector<float>& run (int count)
    {
        output.resize (static_cast<size_t> (count));
        juce::MidiBuffer midi;
        for (int done = 0; done < count;)
        {
            const int n = std::min (blockSize, count - done);
            block.setSize (1, n, false, false, true);
            auto* x = block.getWritePointer (0);
            for (int i = 0; i < n; ++i)
            {
                x[i] = static_cast<float> (amplitude * std::sin (twoPi * phase));
                phase = std::fmod (phase + frequency / sampleRate, 1.0);
            }
            processor.processBlock (block, midi);
            std::copy (x, x + n, output.begin() + done);
            done += n;
        }
        return output;
    }

    // The whole number of samples closest to the smallest whole number of periods that lasts `seconds`.
    int wholePeriods (double seconds) const
    {
        const double periods = std::ceil (seconds * frequency);
        return std::max (1, juce::roundToInt (periods * sampleRate / frequency));
    }

    // Where in its period (0 to 1) the input was when it made the next output sample, counting the latency.
    double phaseOfNextOutput() const
    {
        const double back = static_cast<double> (processor.getLatencySamples()) * frequency / sampleRate;
        const double p = std::fmod (phase - back, 1.0);
        return p < 0.0 ? p + 1.0 : p;
    }

    double frequency = 0.0, amplitude = 0.0;

private:
    TavoneBassAudioProcessor& processor;
    double sampleRate;
    juce::AudioBuffer<float> block;
    std::vector<float> output;
    double phase = 0.0;   // of the next input sample, in periods
};

// The amplitude of the sine's own frequency in `x`: one bin of a DFT over whole periods, so that harmonics and
// the DC the stages add fall between the bins.
double fundamentalAmplitude (const std::vector<float>& x, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double angle = twoPi * frequency * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (angle);
        im -= x[i] * std::sin (angle);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (x.size());
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double> (v) * v;
    return std::sqrt (sum / static_cast<double> (std::max<size_t> (1, x.size())));
}

// Runs the sine until `read` (a level in dB of one window) settles, and gives the last reading.
template <typename Read>
double settledReading (SineThroughProcessor& sine, double sampleRate, Read&& read)
{
    sine.run (juce::roundToInt (shortestSettleSeconds * sampleRate));
    const int window = sine.wholePeriods (windowSeconds);
    const auto longest = static_cast<int> (std::ceil (longestSettleSeconds * sampleRate / window));

    double previous = read (sine.run (window));
    for (int i = 0; i < longest; ++i)
    {
        const double current = read (sine.run (window));
        if (std::abs (current - previous) < settledWithinDb)
            return current;
        previous = current;
    }
    return previous;
}
} // namespace

std::vector<Point> response (TavoneBassAudioProcessor& processor, double sampleRate)
{
    SineThroughProcessor sine (processor, sampleRate);
    const double amplitude = juce::Decibels::decibelsToGain (responseLevelDb);
    std::vector<Point> points;

    const double highest = std::min (highestHz, highestFractionOfRate * sampleRate);
    const auto steps = static_cast<int> (std::floor (pointsPerOctave * std::log2 (highest / lowestHz) + 1.0e-9));
    for (int step = 0; step <= steps; ++step)
    {
        const double frequency = lowestHz * std::exp2 (static_cast<double> (step) / pointsPerOctave);
        sine.step (frequency, amplitude);
        const double db = settledReading (sine, sampleRate, [&] (const std::vector<float>& out)
                                          { return toDb (fundamentalAmplitude (out, frequency, sampleRate) / amplitude); });
        points.push_back ({ frequency, db });
    }
    return points;
}

std::vector<Point> transfer (TavoneBassAudioProcessor& processor, double sampleRate)
{
    SineThroughProcessor sine (processor, sampleRate);
    std::vector<Point> points;
    const auto steps = juce::roundToInt ((transferHighestDb - transferLowestDb) / transferStepDb);
    for (int step = 0; step <= steps; ++step)
    {
        const double inputDb = transferLowestDb + step * transferStepDb;
        sine.step (transferHz, juce::Decibels::decibelsToGain (inputDb));
        double peak = 0.0;
        const double outputDb = settledReading (sine, sampleRate, [&peak] (const std::vector<float>& out)
                                                {
                                                    peak = 0.0;
                                                    for (float v : out)
                                                        peak = std::max (peak, static_cast<double> (std::abs (v)));
                                                    return toDb (std::sqrt (2.0) * rms (out));
                                                });
        points.push_back ({ inputDb, outputDb, toDb (peak) });
    }
    return points;
}

std::vector<float> waveformPeriod (TavoneBassAudioProcessor& processor, double sampleRate)
{
    SineThroughProcessor sine (processor, sampleRate);
    sine.step (transferHz, juce::Decibels::decibelsToGain (waveformLevelDb));
    settledReading (sine, sampleRate, [] (const std::vector<float>& out) { return toDb (rms (out)); });

    // Up to the start of the input's next period, then one period.
    const double period = sampleRate / transferHz;
    const int toStart = juce::roundToInt ((1.0 - sine.phaseOfNextOutput()) * period) % juce::roundToInt (period);
    if (toStart > 0)
        sine.run (toStart);
    return sine.run (juce::roundToInt (period));
}
} // namespace measure
