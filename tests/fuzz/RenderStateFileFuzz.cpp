// Any bytes as the state file the renderer's --state reads (a state block or a VST3 preset): its checks, then the
// restore.
#include "../../tools/render/ProcessorSettings.h"
#include "../../tools/render/RenderOptions.h"
#include "FuzzedProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        loadStateData (fuzzing::processor(), juce::MemoryBlock (data, size), "fuzzed state");
    }
    catch (const RenderError&)
    {
    }
    fuzzing::playAndCheck();
    return 0;
}
