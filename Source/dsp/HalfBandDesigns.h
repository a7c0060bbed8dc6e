#pragma once

#include <cstddef>

// The 4x oversampler's four half-band filters: the framework's maximum-quality design for its 2x stages
// (equiripple, linear phase), taps as its designer gives them for each transition width and stop-band level, bit
// for bit (the oversampler's tests design them again with the framework and compare). Kept as a table so that the
// chain builds where the framework does not (the product page's WebAssembly). Each filter is symmetric, of order
// 4k + 2, and every odd tap but the centre one is zero: the even taps up to the centre are all it takes.
namespace tavone::dsp::halfband
{
struct Design
{
    float transitionWidth;   // normalised to the sample rate
    float stopbandDb;
    const float* evenTaps;   // taps 0, 2, 4, ... before the centre
    size_t numEvenTaps;
    float centreTap;

    size_t order() const noexcept { return 4 * numEvenTaps - 2; }
};

inline constexpr float stage1UpEvenTaps[] = {
    -0x1.e3a44p-17f, 0x1.ad9dfp-16f, -0x1.8f3634p-15f, 0x1.547ecp-14f, -0x1.115d8ap-13f, 0x1.a3389p-13f,
    -0x1.35e228p-12f, 0x1.bc7eb4p-12f, -0x1.36c386p-11f, 0x1.a91d9p-11f, -0x1.1d477ap-10f, 0x1.78857ap-10f,
    -0x1.e9a73p-10f, 0x1.3a40eap-9f, -0x1.8ebe9ep-9f, 0x1.f4df82p-9f, -0x1.37db74p-8f, 0x1.8186bp-8f,
    -0x1.d9da18p-8f, 0x1.22031cp-7f, -0x1.6239ccp-7f, 0x1.b0c1f6p-7f, -0x1.093be4p-6f, 0x1.4799d6p-6f,
    -0x1.9a459ap-6f, 0x1.070f78p-5f, -0x1.5f6954p-5f, 0x1.fa3f4ap-5f, -0x1.adf8d4p-4f, 0x1.458e26p-2f,
};
inline constexpr float stage1DownEvenTaps[] = {
    -0x1.b01e02p-14f, 0x1.85a354p-13f, -0x1.6ab81p-12f, 0x1.349df8p-11f, -0x1.ecee3ep-11f, 0x1.7740c4p-10f,
    -0x1.13138cp-9f, 0x1.87245ep-9f, -0x1.0f380ep-8f, 0x1.70877cp-8f, -0x1.ecacaap-8f, 0x1.4553f2p-7f,
    -0x1.aa4fb4p-7f, 0x1.169de4p-6f, -0x1.6dd37ep-6f, 0x1.e793fep-6f, -0x1.4fb352p-5f, 0x1.ee997p-5f,
    -0x1.aa5bb6p-4f, 0x1.4535aep-2f,
};
inline constexpr float stage2UpEvenTaps[] = {
    0x1.8e480ep-14f, -0x1.416556p-12f, 0x1.90c29ap-11f, -0x1.a8945ap-10f, 0x1.938ea4p-9f, -0x1.62affp-8f,
    0x1.263378p-7f, -0x1.d456eep-7f, 0x1.6bce58p-6f, -0x1.19f48ap-5f, 0x1.c4eecap-5f, -0x1.9d2e1ep-4f,
    0x1.441bcp-2f,
};
inline constexpr float stage2DownEvenTaps[] = {
    0x1.b9eea4p-12f, -0x1.7b358cp-10f, 0x1.e4ad84p-9f, -0x1.044006p-7f, 0x1.f5b7fcp-7f, -0x1.c6684ep-6f,
    0x1.96eb08p-5f, -0x1.8dc638p-4f, 0x1.42b25p-2f,
};

inline constexpr float centreTap = 0.5f;

template <size_t size>
constexpr Design design (float transitionWidth, float stopbandDb, const float (&evenTaps)[size]) noexcept
{
    return { transitionWidth, stopbandDb, evenTaps, size, centreTap };
}

// Each 2x stage's upsampling and downsampling filters: the first stage runs at the base rate, the second at twice it.
inline constexpr Design stage1Up = design (0.10f * 0.5f, -90.0f, stage1UpEvenTaps);
inline constexpr Design stage1Down = design (0.12f * 0.5f, -75.0f, stage1DownEvenTaps);
inline constexpr Design stage2Up = design (0.10f, -80.0f, stage2UpEvenTaps);
inline constexpr Design stage2Down = design (0.12f, -65.0f, stage2DownEvenTaps);
} // namespace tavone::dsp::halfband
