#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree and the editor need JUCE's message manager, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
