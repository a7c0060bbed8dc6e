#include "gui/WyvSatTypeSwitch.h"

#include "PluginProcessor.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::plainValue;

// The switch as the panel has it (70 x 50), alone in a window, SAT_TYPE's host traffic recorded.
class SatTypeSwitch : public testing::Test
{
protected:
    SatTypeSwitch()
    {
        satSwitch.setBounds (0, 0, 70, 50);
        window = std::make_unique<testsupport::WindowMouse> (satSwitch);
    }

    float satType() { return plainValue (processor, ParamIDs::satType); }
    int begins() { return host.begins[index]; }
    int ends() { return host.ends[index]; }
    int changes() { return host.changes[index]; }

    TavoneBassAudioProcessor processor;
    testsupport::HostRecorder host { processor };
    int index = testsupport::parameterIndex (processor, ParamIDs::satType);
    WyvSatTypeSwitch satSwitch { processor.parameters, ParamIDs::satType };
    std::unique_ptr<testsupport::WindowMouse> window;
};

TEST_F (SatTypeSwitch, ClickTogglesAndTheBallFollows)
{
    EXPECT_EQ (satSwitch.getPosition(), 0.0f);
    window->click ({ 20.0f, 25.0f });
    EXPECT_EQ (satType(), 1.0f);
    EXPECT_EQ (satSwitch.getPosition(), 1.0f);

    window->click ({ 20.0f, 25.0f });
    EXPECT_EQ (satType(), 0.0f);
    EXPECT_EQ (satSwitch.getPosition(), 0.0f);
    EXPECT_EQ (begins(), 2);
    EXPECT_EQ (ends(), 2);
}

// The middle of the inner area is x = 35; one value change per crossing, none on release.
TEST_F (SatTypeSwitch, DragSetsTheSideThePointerIsOn)
{
    window->down ({ 20.0f, 25.0f });
    window->drag ({ 30.0f, 25.0f });
    EXPECT_EQ (satType(), 0.0f);
    window->drag ({ 36.0f, 25.0f });
    EXPECT_EQ (satType(), 1.0f);
    window->drag ({ 50.0f, 25.0f });
    window->drag ({ 34.0f, 25.0f });
    EXPECT_EQ (satType(), 0.0f);
    // Back within 4 units of the press: still a drag, so the side counts and release does not toggle.
    window->drag ({ 21.0f, 25.0f });
    window->up ({ 21.0f, 25.0f });

    EXPECT_EQ (satType(), 0.0f);
    EXPECT_EQ (changes(), 2);
    EXPECT_EQ (begins(), 1);
    EXPECT_EQ (ends(), 1);
}

TEST_F (SatTypeSwitch, SmallMovesAreAClickThatTogglesOnRelease)
{
    window->down ({ 40.0f, 25.0f });
    window->drag ({ 43.0f, 27.0f });
    window->drag ({ 36.5f, 25.0f });
    EXPECT_EQ (changes(), 0);
    window->up ({ 36.5f, 25.0f });
    EXPECT_EQ (satType(), 1.0f);
    EXPECT_EQ (begins(), 1);
    EXPECT_EQ (ends(), 1);
}

// A press that changes nothing (a drag on the side already set) is still one gesture.
TEST_F (SatTypeSwitch, OneGesturePerPressEvenWithoutAChange)
{
    window->down ({ 30.0f, 25.0f });
    window->drag ({ 12.0f, 25.0f });
    window->up ({ 12.0f, 25.0f });
    EXPECT_EQ (changes(), 0);
    EXPECT_EQ (begins(), 1);
    EXPECT_EQ (ends(), 1);
}

TEST_F (SatTypeSwitch, MarginsDoNotTakePresses)
{
    for (const auto& at : { juce::Point<float> (4.0f, 25.0f), juce::Point<float> (65.0f, 25.0f), juce::Point<float> (35.0f, 7.0f),
                            juce::Point<float> (35.0f, 42.5f) })
        window->click (at);
    EXPECT_EQ (begins(), 0);
    EXPECT_EQ (satType(), 0.0f);

    EXPECT_TRUE (satSwitch.hitTest (8, 8));
    EXPECT_TRUE (satSwitch.hitTest (61, 41));
    EXPECT_FALSE (satSwitch.hitTest (62, 41));
    EXPECT_FALSE (satSwitch.hitTest (61, 42));
}

TEST_F (SatTypeSwitch, HostAutomationMovesTheBall)
{
    testsupport::setPlainValue (processor, ParamIDs::satType, 1.0f);
    EXPECT_EQ (satSwitch.getPosition(), 1.0f);
    EXPECT_EQ (begins(), 0);
}

// The ball (grey) sits at x = 23.64 for index 0 and 46.36 for index 1, over the dark track.
TEST_F (SatTypeSwitch, BallIsPaintedAtItsEnd)
{
    const auto brightAt = [] (const juce::Image& image, int x) { return image.getPixelAt (x, 25).getBrightness(); };

    auto image = testsupport::paintAlone (satSwitch);
    EXPECT_GT (brightAt (image, 24), brightAt (image, 46) + 0.3f);

    testsupport::setPlainValue (processor, ParamIDs::satType, 1.0f);
    image = testsupport::paintAlone (satSwitch);
    EXPECT_GT (brightAt (image, 46), brightAt (image, 24) + 0.3f);
}
} // namespace
