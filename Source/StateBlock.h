#pragma once

#include <juce_core/juce_core.h>

// The plug-in's saved state block, as hosts keep it in their projects: "VC2!", the text's length, the XML text of
// the parameters, a zero byte. Blocks come from anywhere (old projects, other machines, damaged files), so the
// reading checks what the framework's own does not.
namespace tavone::stateblock
{
// The XML of a saved state block, or nothing when the block is not one. Its text ends at the length field, the
// end of the data or the first zero byte; it must be valid UTF-8 and hold no processing instruction but its
// declaration: the framework's own reader runs past the end of broken UTF-8, and loops for ever on some
// processing instructions.
std::unique_ptr<juce::XmlElement> xmlOf (const void* data, int sizeInBytes);

// Whether a saved state's `value` text is not wholly a number in the framework's syntax ("nan", "", "loud",
// "3,5"): such a value is skipped on restore.
bool isUnreadableValue (const juce::var& value);
} // namespace tavone::stateblock
