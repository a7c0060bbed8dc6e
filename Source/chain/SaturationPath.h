#pragma once

#include "ChainKit.h"
#include "SaturationCurves.h"
#include "Tuning.h"
#include "../dsp/FirstOrderFilter.h"
#include "../dsp/RampedGain.h"

#include <memory>
#include <vector>

namespace tavone::chain
{
// The parallel saturation: it starts from the signal after the input gain (entry and drive gains), runs its
// voicing's pre-gain, high-pass and bell (in the chain's pass beside the fixed bells), its curve 4x oversampled,
// then its shelf and post-gain. Soloed, it replaces the main signal; mixed, it joins the main signal in the tone
// section's first pass, through the join step below.
struct SaturationPath
{
    // What the path reads of its controls, once per chunk.
    struct Settings
    {
        bool solo;
        bool moderno;
        float mix;
        float drive;

        static Settings of (const Controls& controls) noexcept
        {
            return { controls.satSolo > ParamRanges::switchOnAbove, static_cast<int> (controls.satType) == tuning::modernoChoice,
                     controls.satMix, controls.satDrive };
        }

        const tuning::Voicing& voicing() const noexcept { return moderno ? tuning::modernoVoicing : tuning::hardRockVoicing; }
    };

    static float driveGainFor (float knob) noexcept { return dsp::decibelsToGain (tuning::satDriveDbPerUnit * knob); }
    static float mixGainFor (float knob) noexcept { return tuning::satMixPerUnit * knob; }

    dsp::ChannelBuffer buffer;
    IdleRule idle;
    dsp::RampedGain driveGain;
    std::array<dsp::FirstOrderFilter, 2> highPass;
    std::array<dsp::SvfEqBand, 2> voicingBell;
    std::unique_ptr<dsp::HalfBandOversampler> oversampler;
    std::array<dsp::SvfEqBand, 2> postShelf;
    dsp::RampedGain mixGain;
    std::vector<float> mixTrack;   // the mix gain for every sample of the chunk

    void prepare (const PrepareSpec& spec, size_t numChannels)
    {
        const auto rate = static_cast<float> (spec.sampleRate);
        const auto maxBlock = static_cast<size_t> (spec.maximumBlockSize);
        driveGain.prepare (spec.sampleRate, tuning::rampSeconds);
        mixGain.prepare (spec.sampleRate, tuning::narrowRampSeconds);
        oversampler = std::make_unique<dsp::HalfBandOversampler> (numChannels, maxBlock);
        // Sized for the largest chunk of either layout: no chunk may grow it.
        buffer.allocate (2, maxBlock);
        mixTrack.assign (maxBlock, 0.0f);

        for (size_t c = 0; c < 2; ++c)
        {
            voicingBell[c].prepare (rate);
            postShelf[c].prepare (rate);
            highPass[c].setDesign (dsp::FirstOrderFilter::highPass, spec.sampleRate, dsp::designFrequency (tuning::satHighPassHz, rate));
        }
    }

    // The gains start again from their targets; the idle rule from needed.
    void reset() noexcept
    {
        idle = {};
        driveGain.reset();
        mixGain.reset();
    }

    void clear() noexcept
    {
        if (oversampler != nullptr)
            oversampler->reset();
        for (size_t c = 0; c < 2; ++c)
        {
            voicingBell[c].s1 = voicingBell[c].s2 = 0.0f;
            postShelf[c].s1 = postShelf[c].s2 = 0.0f;
            highPass[c].reset();
        }
    }

    bool isSmoothing() const noexcept { return driveGain.isSmoothing() || mixGain.isSmoothing(); }

    // The path's buffer as long as the chunk, in its layout.
    dsp::ChannelSpan spanOf (const Chunk& chunk) noexcept { return buffer.span (chunk.numChannels(), static_cast<size_t> (chunk.numSamples)); }

    // The path's own copy of the signal after the input gain, through the entry and drive gains.
    void enter (const Chunk& chunk, const Settings& settings)
    {
        const auto& voicing = settings.voicing();

        copyWithGain (chunk.saturation, chunk.main, tuning::satEntryGain, chunk.numSamples);
        driveGain.setGainForKnob (settings.drive, driveGainFor);
        driveGain.process (spanOf (chunk));

        for (auto& bell : voicingBell)
            bell.setParameters (voicing.bellMode, voicing.bellHz, voicing.bellDb, voicing.bellQ);
    }

    // The curve, 4x oversampled. Soloed, the shelf and post-gain follow here and the path replaces the main signal
    // (the tone section is skipped). Mixed, only the mix gain for every sample is worked out here: the shelf, the
    // post-gain and the mix join the main signal in the tone section's first pass, where the shelf's recursion
    // overlaps the tone filters' own.
    void shape (const Chunk& chunk, const Settings& settings)
    {
        const auto& voicing = settings.voicing();

        const auto shaped = oversamplerBlock (spanOf (chunk), *oversampler);
        const auto oversampled = oversampler->processSamplesUp (shaped);

        const auto curve = settings.moderno ? applyModernoCurve : applyHardRockCurve;
        oversampled.forEachChannel ([&] (float* samples) { curve (samples, oversampled.numSamples); });

        oversampler->processSamplesDown (shaped);

        for (auto& shelf : postShelf)
            shelf.setParameters (voicing.shelfMode, voicing.shelfHz, voicing.shelfDb, voicing.shelfQ);

        if (settings.solo)
        {
            dsp::PairLanes<dsp::SvfEqBand> shelves (postShelf, chunk.numChannels());
            processChannelPair (chunk.saturation, chunk.numSamples, [&shelves, &voicing] (dsp::Lanes x)
                                { return shelves.process (x) * voicing.postGain; });
            copyWithGain (chunk.main, chunk.saturation, tuning::satSoloGain, chunk.numSamples);
            return;
        }

        // The gain stage applied to ones gives its gain for every sample.
        float* gain = mixTrack.data();
        std::fill (gain, gain + chunk.numSamples, 1.0f);
        mixGain.setGainLinear (mixGainFor (settings.mix));
        mixGain.process ({ &gain, 1, static_cast<size_t> (chunk.numSamples) });
    }

    // What the mixed path adds to the main signal at one sample of both channels: its shelves (running in
    // `shelves`), its post-gain and its mix gain.
    static dsp::Lanes joinStep (dsp::PairLanes<dsp::SvfEqBand>& shelves, dsp::Lanes x, float postGain, float mix) noexcept
    {
        return shelves.process (x) * postGain * mix;
    }

    template <typename Visit>
    void forEachState (Visit&& visit) const
    {
        visitStatesOf (voicingBell, visit);
        visitStatesOf (postShelf, visit);
        visitStatesOf (highPass, visit);
        oversampler->forEachHistory (visit);
    }
};
} // namespace tavone::chain
