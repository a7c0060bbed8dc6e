#pragma once

#include <cstddef>

// The chain's waveshaping curves, each over a block of oversampled samples: the heaviest loops after the
// oversamplers.
namespace tavone::chain
{
// Pre-saturation: steeper for negative samples, a touch of even harmonics, then tanh.
void applyPreSaturationCurve (float* samples, size_t numSamples) noexcept;
// Curve H (Hard Rock): asymmetric tanh, positive half clipped flat at 1.
void applyHardRockCurve (float* samples, size_t numSamples) noexcept;
// Curve M (Moderno): driven tanh into a cubic soft clip, flat at +-14/15 beyond |t| = 1.
void applyModernoCurve (float* samples, size_t numSamples) noexcept;
} // namespace tavone::chain
