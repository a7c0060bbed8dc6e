// A host restoring a damaged project: any bytes as the processor's saved state, then audio.
#include "FuzzedProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzing::processor().setStateInformation (data, static_cast<int> (size));
    fuzzing::playAndCheck();
    return 0;
}
