// An LV2 host restoring a preset or a project: any text as the state string, handed over exactly as the
// framework's LV2 wrapper does (its text, decoded from the framework's base 64, as the saved state), then audio.
#include "FuzzedProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::String text (reinterpret_cast<const char*> (data), size);
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    fuzzing::processor().setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    fuzzing::playAndCheck();
    return 0;
}
