/*
 * Fixes the parameters as a host sees them: their order, names, ranges and defaults, the snapping
 * of values and the conversion to and from text. Hosts work with normalised values from 0 to 1
 * while the tables here hold plain ones, so the tests pass through convertTo0to1 and
 * convertFrom0to1 on the way in and out. Each test makes its own processor, so values set in one
 * do not reach another.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row for each parameter, in plain units. legalValues counts the positions from start to end
// with both ends included: -10 to 10 in steps of 0.1 makes 201.
struct ParameterCase
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    int legalValues;
};

// Host order, with the scales the knobs and switches show.
const ParameterCase expectedParameters[] = {
    { "IN_GAIN", "Input", -10.0f, 10.0f, 0.0f, 201 },
    { "OUT_GAIN", "Output", -10.0f, 10.0f, 0.0f, 201 },
    { "LOW", "Low", -10.0f, 10.0f, 0.0f, 201 },
    { "PRESENCIA", "Presencia", -10.0f, 10.0f, 0.0f, 201 },
    { "MID", "Mid", -10.0f, 10.0f, 0.0f, 201 },
    { "HIGH", "High", -10.0f, 10.0f, 0.0f, 201 },
    { "SAT_TYPE", "Sat Type", 0.0f, 1.0f, 0.0f, 2 },
    { "SAT_DRIVE", "Sat Drive", 0.0f, 10.0f, 0.0f, 101 },
    { "SAT_MIX", "Sat Mix", 0.0f, 10.0f, 0.0f, 101 },
    { "SAT_SOLO", "Sat Solo", 0.0f, 1.0f, 0.0f, 2 },
    { "PCOMP_MIX", "Parallel Comp", 0.0f, 10.0f, 0.0f, 101 },
    { "BYPASS", "Bypass", 0.0f, 1.0f, 0.0f, 2 },
};

juce::RangedAudioParameter& parameter (TavoneBassAudioProcessor& processor, const char* id)
{
    // EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning a reference cannot do. The reference belongs to the processor and must not outlive
    // it.
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (Parameters, HostOrderNamesRangesAndDefaults)
{
    TavoneBassAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test before the loop can index past the end of the expected table.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, expected.id);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getNormalisableRange().start, expected.start) << expected.id;
        EXPECT_EQ (p->getNormalisableRange().end, expected.end) << expected.id;
        const auto& range = p->getNormalisableRange();
        // An interval of 0 means a continuous range, which is counted in steps of 1, so 0 to 1
        // gives 2 values. For the others lround absorbs the float error of the division: 20 / 0.1
        // comes to 200, plus 1 is 201.
        const float step = range.interval > 0.0f ? range.interval : 1.0f;
        EXPECT_EQ (static_cast<int> (std::lround ((range.end - range.start) / step)) + 1, expected.legalValues) << expected.id;
        EXPECT_EQ (range.skew, 1.0f) << expected.id;
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue) << expected.id;
        EXPECT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue) << expected.id;
    }

    // Indices 6, 9 and 11 are SAT_TYPE, SAT_SOLO and BYPASS in the table above.
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[6]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[9]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[11]), nullptr);
    // BYPASS is an ordinary parameter: the host is not told that it is the plugin's bypass.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (Parameters, HostValuesSnapToTheInterval)
{
    TavoneBassAudioProcessor processor;
    // Id, value asked for, value kept. -9.96 is 0.4 of a step above the start and falls back to
    // -10; 0.05 lies halfway between two steps and goes up to 0.1.
    const std::tuple<const char*, float, float> cases[] = {
        { "IN_GAIN", 3.14f, 3.1f }, { "IN_GAIN", -9.96f, -10.0f }, { "LOW", 0.04f, 0.0f },
        { "SAT_DRIVE", 7.77f, 7.8f }, { "PCOMP_MIX", 0.05f, 0.1f }, { "SAT_TYPE", 0.7f, 1.0f },
    };

    for (auto [id, plain, expected] : cases)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
        EXPECT_NEAR (processor.parameters.getRawParameterValue (id)->load(), expected, 1.0e-5f) << id << " " << plain;
    }
}

TEST (Parameters, TextConversion)
{
    TavoneBassAudioProcessor processor;
    // Numbers beyond the range, infinities included, stop at its nearer end. A voicing name that
    // is not in the list gives the first choice, and a word the switch does not know gives off.
    const std::tuple<const char*, const char*, float> fromText[] = {
        { "IN_GAIN", "12", 10.0f }, { "IN_GAIN", "-3.5", -3.5f }, { "OUT_GAIN", "-20", -10.0f },
        { "SAT_MIX", "4.2", 4.2f }, { "SAT_TYPE", "Moderno (Darkglass)", 1.0f }, { "SAT_TYPE", "Hard Rock (SansAmp)", 0.0f },
        { "LOW", "inf", 10.0f }, { "LOW", "-inf", -10.0f }, { "LOW", "1e9", 10.0f }, { "SAT_TYPE", "Fuzz", 0.0f },
        { "BYPASS", "On", 1.0f }, { "BYPASS", "yes", 1.0f }, { "BYPASS", "TRUE", 1.0f }, { "BYPASS", "1", 1.0f },
        { "BYPASS", "off", 0.0f }, { "BYPASS", "0", 0.0f }, { "BYPASS", "maybe", 0.0f },
    };
    for (auto [id, text, expected] : fromText)
    {
        auto& p = parameter (processor, id);
        // getValueForText only converts and sets nothing, so the cases do not depend on their
        // order.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (text)), expected, 1.0e-5f) << id << " " << text;
    }

    auto& inGain = parameter (processor, "IN_GAIN");
    EXPECT_EQ (inGain.getText (inGain.convertTo0to1 (-3.5f), 100), "-3.5");
    EXPECT_EQ (inGain.getText (inGain.convertTo0to1 (0.0f), 100), "0.0");
    auto& satType = parameter (processor, "SAT_TYPE");
    EXPECT_EQ (satType.getText (1.0f, 100), "Moderno (Darkglass)");
    EXPECT_EQ (satType.getText (0.0f, 100), "Hard Rock (SansAmp)");
    auto& bypass = parameter (processor, "BYPASS");
    EXPECT_EQ (bypass.getText (1.0f, 100), "On");
    EXPECT_EQ (bypass.getText (0.0f, 100), "Off");
}

// Text that makes no number leaves a knob, the voicing choice and a switch where they are: the framework would
// take "nan" as a value that silences the chain and is saved with the project.
TEST (Parameters, TextThatIsNoNumberLeavesTheParameterWhereItIs)
{
    TavoneBassAudioProcessor processor;
    // The first three values differ from their defaults, so a fall back to the default would be
    // noticed. SAT_SOLO is held at 0 to show that a switch that is off is not turned on.
    const std::pair<const char*, float> held[] = { { "LOW", 3.7f }, { "SAT_TYPE", 1.0f }, { "BYPASS", 1.0f }, { "SAT_SOLO", 0.0f } };
    for (auto [id, value] : held)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        for (const char* text : { "nan", "NaN", "-nan" })
        {
            const float normalised = p.getValueForText (text);
            // NaN is unequal even to itself, so this comparison also fails if the text gets
            // through as a value. The next one shows that the value held is still the one set
            // above.
            EXPECT_EQ (normalised, p.getValue()) << id << " " << text;
            EXPECT_NEAR (p.convertFrom0to1 (normalised), value, 1.0e-5f) << id << " " << text;
        }
    }
}
