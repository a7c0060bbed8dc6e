#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
// What a host test loads: the build's own bundle, or the installed copy that the environment variable names
// (the package tests run the same checks on the tree a package installs).
inline juce::File builtOrInstalled (const char* variable, const char* built)
{
    const auto installed = juce::SystemStats::getEnvironmentVariable (variable, {});
    return juce::File (installed.isNotEmpty() ? installed : juce::String (built));
}
} // namespace testsupport
