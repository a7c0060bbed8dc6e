#include "ToneSection.h"

namespace tavone::chain
{
using dsp::fastDecibelsToGain;

void ToneSection::runDetectorFilters (const Chunk& chunk, const Controls& controls, const Joining& saturation) noexcept
{
    const int numSamples = chunk.numSamples;
    float* lowKnob = low.track.knob.data();
    float* b0 = low.track.b0.data();
    float* b1 = low.track.b1.data();
    float* b2 = low.track.b2.data();
    float* a1 = low.track.a1.data();
    float* a2 = low.track.a2.data();
    float* boostGain = low.track.boostGain.data();
    float* level = low.track.level.data();
    float* lowPeak = low.track.compressorGain.data();
    float* presenciaKnob = presencia.track.knob.data();
    float* probeGain = presencia.track.probeGain.data();
    float* fast = presencia.track.fastMeanSquare.data();
    float* slow = presencia.track.slowMeanSquare.data();

    const bool ramping = readKnobPair (low.smoother, controls.low, lowKnob, presencia.smoother, controls.presencia, presenciaKnob, numSamples);
    const int designs = designsFor (ramping, numSamples);

    // Steady knobs keep the designs at the tracks' start from the last chunk that made them (tiny host blocks
    // would otherwise design again at every call).
    if (! designed.holds (ramping, lowKnob[0], presenciaKnob[0]))
    {
        for (int i = 0; i < designs; ++i)
        {
            boostGain[i] = fastDecibelsToGain (lowBoostDb (lowKnob[i]));
            level[i] = lowBoostLevel (lowKnob[i]);
            probeGain[i] = fastDecibelsToGain (presenceBoostDb (presenciaKnob[i]));
        }

        // The cut shelf's amplitude is 10^(dB / 40).
        float* amplitude = low.track.amplitude.data();
        for (int i = 0; i < designs; ++i)
            amplitude[i] = fastDecibelsToGain (0.5f * cutDb (lowKnob[i]));
        RbjBiquad::designLowShelves (amplitude, low.shelfAngle.cosine, low.shelfAngle.sine, tuning::lowShelfSlope, designs, b0, b1, b2, a1, a2);
        designed.remember (ramping, lowKnob[0], presenciaKnob[0]);
    }
    for (float* track : { boostGain, level, presenciaKnob })
        holdFirstValue (track, designs, numSamples);

    setShapeOfPair (presencia.probeShelf, SvfEqBand::highShelf, tuning::presenceHz, tuning::presenceQ);

    const float* const satMix = saturation.path.mixTrack.data();
    const bool joining = saturation.joins;
    const float satPostGain = saturation.postGain;

    // Both channels run side by side, each pair of filters on its first filter's design.
    const size_t channels = chunk.numChannels();

    onWorkingCopies (numSamples, [&] (auto& postShelves, auto& cutShelves, auto& boostFilters, auto& probes, auto& fastFollower,
                                      auto& slowFollower)
    {
        dsp::PairLanes<SvfEqBand> post (postShelves, channels), probe (probes, channels);
        dsp::PairLanes<RbjBiquad> cut (cutShelves, channels);
        dsp::PairLanes<dsp::ThreePoleFilter> boost (boostFilters, channels);

        const auto design = [&] (int d)
        {
            cutShelves[0].setCoefficients (b0[d], b1[d], b2[d], a1[d], a2[d]);

            // The probes run only while PRESENCIA boosts.
            if (presenciaKnob[d] > 0.0f)
                probes[0].setGain (presenceBoostDb (presenciaKnob[d]), probeGain[d]);
        };

        forEachSampleDesigned (ramping, numSamples, design, [&] (int i)
        {
            dsp::Lanes in = chunk.main.lanesAt (i);
            if (joining)
                in = in + SaturationPath::joinStep (post, chunk.saturation.lanesAt (i), satPostGain, satMix[i]);

            const dsp::Lanes x = cut.process (in);
            chunk.main.store (i, x);
            const dsp::Lanes y = boost.process (in);
            chunk.lowBoost.store (i, y);
            lowPeak[i] = std::max (std::fabs (y[0]), std::fabs (y[1]));

            if (presenciaKnob[i] <= 0.0f)
            {
                fastFollower.meanSquare = 0.0f;
                slowFollower.meanSquare = 0.0f;
            }
            else
            {
                const dsp::Lanes p = probe.process (x);
                const float peak = std::max (std::fabs (p[0]), std::fabs (p[1]));
                fastFollower.process (peak * peak);
                slowFollower.process (peak * peak);
            }
            fast[i] = fastFollower.meanSquare;
            slow[i] = slowFollower.meanSquare;
        });
    }, saturation.path.postShelf, low.cutShelf, low.boostFilter, presencia.probeShelf, presencia.fastFollower, presencia.slowFollower);
}

TAVONE_WIDE_VECTOR_CLONES void ToneSection::runLowBoostCompressor (const Chunk& chunk) noexcept
{
    const int numSamples = chunk.numSamples;
    float* const boost0 = chunk.lowBoost.left;
    float* const boost1 = chunk.lowBoost.right;
    float* compressorGain = low.track.compressorGain.data();
    const float* boostGain = low.track.boostGain.data();
    const float* level = low.track.level.data();

    low.boostCompressor.computeGains (compressorGain, compressorGain, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        boost0[i] = boost0[i] * compressorGain[i] * boostGain[i] * level[i];
        if (boost1 != nullptr)
            boost1[i] = boost1[i] * compressorGain[i] * boostGain[i] * level[i];
    }
}

TAVONE_WIDE_VECTOR_CLONES void ToneSection::runPresenciaGains (const Chunk& chunk) noexcept
{
    using dsp::selectBits;
    const int numSamples = chunk.numSamples;
    const float* knob = presencia.track.knob.data();
    const float* fast = presencia.track.fastMeanSquare.data();
    const float* slow = presencia.track.slowMeanSquare.data();
    float* shelfDb = presencia.track.shelfDb.data();
    float* shelfGain = presencia.track.shelfGain.data();

    // A transient above the running level pulls the boost back by its excess in dB, up to the ceiling for the
    // setting; a fast mean square at or below the slow one is no excess. Chosen by bit masks, so that the pass
    // vectorises.
    // A knob at or below 0 cuts: no boost to pull back, and neither level is needed.
    if (*std::max_element (knob, knob + numSamples) <= 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            shelfDb[i] = cutDb (knob[i]);
    }
    else
    {
        using dsp::EnvelopeFollower;
        for (int i = 0; i < numSamples; ++i)
        {
            const float knobValue = knob[i];
            const float excessDb = EnvelopeFollower::levelDbOf (fast[i]) - EnvelopeFollower::levelDbOf (slow[i]);
            const float limitedDb = selectBits (excessDb < 0.0f, 0.0f, std::min (presenceMaxReductionDb (knobValue), excessDb));
            const float reductionDb = selectBits (fast[i] > slow[i], limitedDb, 0.0f);
            shelfDb[i] = selectBits (knobValue <= 0.0f, cutDb (knobValue), presenceBoostDb (knobValue) - reductionDb);
        }
    }

    // The shelf's linear gains, for the whole chunk in one pass that vectorises.
    for (int i = 0; i < numSamples; ++i)
        shelfGain[i] = fastDecibelsToGain (shelfDb[i]);
}

void ToneSection::runShelvesAndBells (const Chunk& chunk, const Controls& controls) noexcept
{
    const int numSamples = chunk.numSamples;

    float* midDb = midHigh.track.midDb.data();
    float* midGain = midHigh.track.midGain.data();
    float* highDb = midHigh.track.highDb.data();
    float* highGain = midHigh.track.highGain.data();

    // The knobs' positions, then their gains in dB.
    const bool ramping = readKnobPair (midHigh.midSmoother, controls.mid, midDb, midHigh.highSmoother, controls.high, highDb, numSamples);
    const int designs = designsFor (ramping, numSamples);
    for (int i = 0; i < designs; ++i)
    {
        midDb[i] *= tuning::toneDbPerUnit;
        highDb[i] *= tuning::toneDbPerUnit;
        midGain[i] = fastDecibelsToGain (midDb[i]);
        highGain[i] = fastDecibelsToGain (highDb[i]);
    }

    // Every band keeps its frequency and Q (designed once); the shelf's gain for every sample comes from the
    // detector.
    const float* shelfDb = presencia.track.shelfDb.data();
    const float* shelfGain = presencia.track.shelfGain.data();
    setShapeOfPair (presencia.shelf, SvfEqBand::highShelf, tuning::presenceHz, tuning::presenceQ);
    setShapeOfPair (midHigh.midBell, SvfEqBand::bell, tuning::midHz, tuning::midHighQ);
    setShapeOfPair (midHigh.highBell, SvfEqBand::bell, tuning::highHz, tuning::midHighQ);

    // Both channels run side by side, each band's pair on its first band's design.
    const size_t channels = chunk.numChannels();

    onWorkingCopies (numSamples, [&] (auto& shelves, auto& midBells, auto& highBells)
    {
        dsp::PairLanes<SvfEqBand> shelf (shelves, channels), mid (midBells, channels), high (highBells, channels);
        const auto design = [&] (int d)
        {
            midBells[0].setGain (midDb[d], midGain[d]);
            highBells[0].setGain (highDb[d], highGain[d]);
        };

        forEachSampleDesigned (ramping, numSamples, design, [&] (int i)
        {
            shelves[0].setGain (shelfDb[i], shelfGain[i]);

            const dsp::Lanes x = shelf.process (chunk.main.lanesAt (i)) + chunk.lowBoost.lanesAt (i);
            chunk.main.store (i, high.process (mid.process (x)));
        });
    }, presencia.shelf, midHigh.midBell, midHigh.highBell);
}
} // namespace tavone::chain
