#include "DemoBassLine.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double beatsPerMinute = 96.0;
constexpr double tailSeconds = 0.6;
constexpr float outputPeak = 0.5f;          // about -6 dBFS at the hardest note
constexpr double lowestHz = 30.0;
constexpr double rumbleHz = 28.0;
constexpr double pickupHz = 1800.0, pickupQ = 0.9;

double midiToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// A small deterministic noise source, the same on every platform.
struct Noise
{
    juce::uint32 state = 0x9e3779b9u;

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }
};

// One string: a delay loop as long as the period (read with linear interpolation, so the pitch can glide),
// a loss filter that takes the highs away faster than the lows, and a decay time that a release shortens.
class PluckedString
{
public:
    explicit PluckedString (double rate)
        : sampleRate (rate), loop (static_cast<size_t> (rate / lowestHz) + 4, 0.0f)
    {
    }

    // Fills the loop with a pick's burst: soft picks are darker and quieter, hard ones bright and loud. The
    // burst is shaped like a string pulled at a point near the bridge (a comb at the pick position).
    void pluck (double hz, float velocity, Noise& noise)
    {
        frequency = targetFrequency = hz;
        gliding = false;
        decaySeconds = sustainSeconds;
        const auto period = static_cast<size_t> (sampleRate / hz);
        const float brightness = 0.03f + 0.3f * velocity;
        const auto pickOffset = std::max<size_t> (1, period / 7);
        const float loudness = std::pow (velocity, 1.5f);

        std::vector<float> burst (period, 0.0f);
        float smoothed = 0.0f;
        for (auto& x : burst)
        {
            smoothed += brightness * (noise.next() - smoothed);
            x = smoothed;
        }

        for (size_t i = 0; i < period; ++i)
        {
            const float combed = burst[i] - (i >= pickOffset ? burst[i - pickOffset] : 0.0f);
            loop[(writeIndex + loop.size() - period + i) % loop.size()] = loudness * combed;   // the period read next
        }

        lowPassState = 0.0f;
    }

    // Slides to another pitch over `seconds`, exponentially, as a finger glides along the fret board.
    void glideTo (double hz, double seconds)
    {
        targetFrequency = hz;
        gliding = true;
        glidePerSample = std::pow (hz / frequency, 1.0 / std::max (1.0, seconds * sampleRate));
    }

    // Lifting the finger: the string dies within a few tens of milliseconds.
    void release() { decaySeconds = releasedSeconds; }

    float process() noexcept
    {
        if (gliding)
        {
            frequency *= glidePerSample;
            if ((glidePerSample > 1.0 && frequency >= targetFrequency) || (glidePerSample < 1.0 && frequency <= targetFrequency))
            {
                frequency = targetFrequency;
                gliding = false;
            }
        }

        const double delay = sampleRate / frequency;
        const auto size = static_cast<double> (loop.size());
        double readPosition = static_cast<double> (writeIndex) - delay;
        if (readPosition < 0.0)
            readPosition += size;

        const auto index = static_cast<size_t> (readPosition);
        const auto fraction = static_cast<float> (readPosition - static_cast<double> (index));
        const float a = loop[index % loop.size()];
        const float b = loop[(index + 1) % loop.size()];
        const float delayed = a + fraction * (b - a);

        // Each sample passes once per period: the loss per pass that gives the decay time at this pitch.
        const auto loss = static_cast<float> (std::exp (-1.0 / (frequency * decaySeconds)));
        lowPassState += lossFilter * (delayed - lowPassState);
        loop[writeIndex] = loss * lowPassState;
        writeIndex = (writeIndex + 1) % loop.size();
        return delayed;
    }

private:
    static constexpr float lossFilter = 0.5f;
    static constexpr double sustainSeconds = 1.5;
    static constexpr double releasedSeconds = 0.012;

    double sampleRate;
    std::vector<float> loop;
    size_t writeIndex = 0;
    double frequency = 41.2, targetFrequency = 41.2, glidePerSample = 1.0;
    bool gliding = false;
    double decaySeconds = sustainSeconds;
    float lowPassState = 0.0f;
};

struct Note
{
    double startEighth, lengthEighths;
    int midiNote;
    float velocity;
    int slideToNote;        // 0: no slide
    double slideEighths;
};

// Four bars of eighth notes, each bar picked harder than the one before.
const Note groove[] {
    // bar 1: soft fingerstyle
    { 0, 1.5, 28, 0.25f, 0, 0 }, { 1.5, 0.5, 28, 0.2f, 0, 0 }, { 2, 1, 31, 0.28f, 0, 0 }, { 3, 1, 33, 0.3f, 35, 0.5 },
    { 4, 2, 28, 0.3f, 0, 0 }, { 6, 1, 38, 0.32f, 0, 0 }, { 7, 1, 35, 0.3f, 0, 0 },
    // bar 2
    { 8, 1.5, 28, 0.45f, 0, 0 }, { 9.5, 0.5, 28, 0.4f, 0, 0 }, { 10, 1, 31, 0.5f, 0, 0 }, { 11, 1, 33, 0.5f, 0, 0 },
    { 12, 1, 40, 0.55f, 38, 0.6 }, { 13, 1, 35, 0.5f, 0, 0 }, { 14, 1, 33, 0.5f, 0, 0 }, { 15, 1, 31, 0.5f, 0, 0 },
    // bar 3: digging in
    { 16, 1, 28, 0.7f, 0, 0 }, { 17, 0.5, 28, 0.6f, 0, 0 }, { 17.5, 0.5, 40, 0.65f, 0, 0 }, { 18, 1, 28, 0.7f, 0, 0 },
    { 19, 1, 31, 0.72f, 33, 0.4 }, { 20, 2, 33, 0.75f, 0, 0 }, { 22, 1, 36, 0.75f, 0, 0 }, { 23, 1, 35, 0.72f, 0, 0 },
    // bar 4: hard picking, ending on a low E that slides down
    { 24, 1, 28, 0.95f, 0, 0 }, { 25, 1, 28, 0.9f, 0, 0 }, { 26, 1, 40, 1.0f, 0, 0 }, { 27, 1, 38, 0.95f, 0, 0 },
    { 28, 1, 35, 1.0f, 0, 0 }, { 29, 1, 33, 0.95f, 0, 0 }, { 30, 2, 28, 1.0f, 24, 1.6 },
};
} // namespace

juce::AudioBuffer<float> synthesiseDemoBassLine (double sampleRate)
{
    const double eighthSeconds = 30.0 / beatsPerMinute;
    const double lengthEighths = 32.0;
    const auto total = static_cast<int> ((lengthEighths * eighthSeconds + tailSeconds) * sampleRate);
    const auto eighthSamples = [&] (double eighths) { return static_cast<int> (std::lround (eighths * eighthSeconds * sampleRate)); };

    juce::AudioBuffer<float> line (1, total);
    line.clear();

    // Two strings take turns, so a new note starts while the last one is still being muted.
    PluckedString strings[] { PluckedString (sampleRate), PluckedString (sampleRate) };
    Noise noise;
    size_t next = 0;
    int current = 1;
    int releaseAt = -1, slideAt = -1;
    const Note* playing = nullptr;
    float* out = line.getWritePointer (0);

    for (int i = 0; i < total; ++i)
    {
        if (next < std::size (groove) && i == eighthSamples (groove[next].startEighth))
        {
            playing = &groove[next++];
            strings[current].release();
            current = 1 - current;
            strings[current].pluck (midiToHz (playing->midiNote), playing->velocity, noise);
            releaseAt = i + eighthSamples (playing->lengthEighths) - eighthSamples (0.1);
            slideAt = playing->slideToNote != 0 ? i + eighthSamples (playing->lengthEighths - playing->slideEighths) : -1;
        }

        if (i == slideAt && playing != nullptr)
            strings[current].glideTo (midiToHz (playing->slideToNote), playing->slideEighths * eighthSeconds * 0.6);
        if (i == releaseAt)
            strings[current].release();

        out[i] = strings[0].process() + strings[1].process();
    }

    // A pickup's tone: the lowest rumble and the string's top end taken away, then the line scaled to a
    // DI-like level.
    juce::IIRFilter rumble, pickup;
    rumble.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, rumbleHz));
    pickup.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, pickupHz, pickupQ));
    rumble.processSamples (out, total);
    pickup.processSamples (out, total);
    const float peak = line.getMagnitude (0, total);
    if (peak > 0.0f)
        line.applyGain (outputPeak / peak);

    return line;
}
