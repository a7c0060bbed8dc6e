#pragma once

#include "../dsp/SvfEqBand.h"

#include <cmath>

// The numbers of the sound, stage by stage in signal order: every stage of the chain reads its figures from here.
namespace tavone::tuning
{
// ---- controls -----------------------------------------------------------------------------------------------
inline constexpr double rampSeconds = 0.02;
// The mix gain and the compressor smoothers take the single-precision ramp: one step fewer than 0.02 s.
inline constexpr double narrowRampSeconds = static_cast<double> (0.02f);
inline constexpr int modernoChoice = 1;

// ---- gain staging -------------------------------------------------------------------------------------------
inline constexpr float inputDbPerUnit = 1.2f;
inline constexpr float outputDbPerUnit = 1.2f;
inline constexpr float outputOffsetDb = -2.0f;

// ---- pre-saturation -----------------------------------------------------------------------------------------
inline constexpr float preSatNegativeSlope = 1.3f;
inline constexpr float preSatSquareAmount = 0.15f;

// ---- fixed voicing ------------------------------------------------------------------------------------------
inline constexpr float fixedLowBellHz = 60.0f, fixedLowBellDb = 1.5f, fixedLowBellQ = 0.1f;
inline constexpr float fixedUpperBellHz = 3320.0f, fixedUpperBellDb = -0.7f, fixedUpperBellQ = 1.0f;

// ---- saturation path ----------------------------------------------------------------------------------------
inline const float satEntryGain = std::pow (10.0f, 0.3f);      // +6 dB
inline constexpr float satDriveDbPerUnit = 24.0f / 10.0f;
inline constexpr float satMixPerUnit = 1.0f / 10.0f;
inline const float satSoloGain = std::pow (10.0f, 0.15f);      // +3 dB
inline constexpr float satHighPassHz = 300.0f;

// A voicing of the saturation path: its gain before the curve, its bell, its shelf after the curve, its gain after.
struct Voicing
{
    float preGain;
    int bellMode;
    float bellHz, bellDb, bellQ;
    int shelfMode;
    float shelfHz, shelfDb, shelfQ;
    float postGain;
};

inline const Voicing hardRockVoicing { std::pow (10.0f, 0.15f), dsp::SvfEqBand::bell, 300.0f, 2.5f, 0.8f,
                                       dsp::SvfEqBand::highShelf, 5000.0f, -3.0f, 0.7071f, std::pow (10.0f, -0.75f) };
inline const Voicing modernoVoicing { 1.0f, dsp::SvfEqBand::bell, 1800.0f, 4.0f, 1.0f,
                                      dsp::SvfEqBand::highShelf, 3000.0f, 2.0f, 0.7071f, std::pow (10.0f, -1.05f) };

// Curve H: asymmetric tanh, positive half clipped flat at 1.
inline constexpr float hardRockNegativeScale = 0.94f, hardRockNegativeDrive = 0.8f, hardRockEvenAmount = 0.06f;
// Curve M: driven tanh into a cubic soft clip, flat at +-14/15 beyond |t| = 1.
inline constexpr float modernoOuterGain = 1.7f, modernoInnerGain = 1.15f, modernoCubicGain = 1.4f, modernoPlateau = 14.0f / 15.0f;

// ---- tone section -------------------------------------------------------------------------------------------
inline constexpr float lowShelfHz = 150.0f, lowShelfSlope = 1.0f;
inline constexpr float lowBoostCutoffHz = 150.0f;
inline constexpr float lowBoostThresholdDb = -21.0f, lowBoostRatio = 4.0f, lowBoostAttack = 0.03f, lowBoostRelease = 0.15f,
                       lowBoostKneeDb = 3.0f;
inline constexpr float presenceHz = 300.0f, presenceQ = 0.7071f;
inline constexpr float presenceFastAttackMs = 10.0f, presenceFastReleaseMs = 100.0f;
inline constexpr float presenceSlowAttackMs = 500.0f, presenceSlowReleaseMs = 500.0f;
inline constexpr float toneDbPerUnit = 1.5f;
inline constexpr float midHz = 300.0f, highHz = 900.0f, midHighQ = 1.0f;
// A cut goes down to this at the knob's bottom; LOW's parallel boost runs from the first to the second figure
// over the knob's upper half; PRESENCIA's boost is pulled back on transients by at most the floor, from the
// knob's first step, up to floor + range at the top.
inline constexpr float toneMaxCutDb = 15.0f;
inline constexpr float lowBoostLeastDb = 1.0f, lowBoostMostDb = 15.0f;
inline constexpr float presenceReductionFloorDb = 3.0f, presenceReductionRangeDb = 6.0f, presenceReductionFromKnob = 0.1f;

// ---- parallel compressor ------------------------------------------------------------------------------------
// The compressor is in from the knob's first half step; its threshold and makeup move from the first step on.
inline constexpr float pcompOnFrom = 0.05f, pcompAmountFromKnob = 0.1f;
inline constexpr float pcompRestThresholdDb = -14.0f, pcompThresholdRangeDb = 10.0f, pcompMaxMakeupDb = 9.0f;
inline constexpr float pcompRatio = 6.0f, pcompAttack = 0.01f, pcompRelease = 0.05f, pcompKneeDb = 3.0f;
} // namespace tavone::tuning
