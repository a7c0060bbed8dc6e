/*
 * Checks the built LV2 bundle's Turtle files as plain text, with string searches and regular
 * expressions, and without loading the plug-in. The manifest is searched for the statements that
 * name the plug-in, its binary and its description file. The description then goes through
 * readParameters, whose list is compared, in file order, with a table of expected ranges and
 * defaults. The matches depend on the exact layout, tabs and blank lines included, so the same
 * statements written in another layout would fail.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <regex>

namespace
{
const juce::File lv2Bundle { TAVONE_LV2_BUNDLE };
const std::string uri = "urn:mirelsonique:wyv-tavone-bass";

struct Lv2Parameter
{
    std::string id;
    float minimum, maximum, defaultValue;
};

// What an LV2 host reads about the parameters: each "plug:ID a lv2:Parameter" block with its range and default.
std::vector<Lv2Parameter> readParameters (const std::string& description)
{
    std::vector<Lv2Parameter> parameters;
    // The lazy body closes at a dot followed by white space and a blank line, or by the end. The
    // dot in a number such as 0.5 has a digit after it, so it cannot close the block early.
    const std::regex block (R"(plug:(\w+)\s+a lv2:Parameter ;([\s\S]*?)\.\s*(\n\n|$))");
    const std::regex number (R"(lv2:(default|minimum|maximum)\s+(-?[0-9.]+))");
    for (auto it = std::sregex_iterator (description.begin(), description.end(), block); it != std::sregex_iterator(); ++it)
    {
        // A field the block doesn't state stays NaN, which equals nothing, so the comparison in
        // the test fails instead of passing on a leftover zero.
        Lv2Parameter parameter { (*it)[1].str(), NAN, NAN, NAN };
        const auto body = (*it)[2].str();
        for (auto n = std::sregex_iterator (body.begin(), body.end(), number); n != std::sregex_iterator(); ++n)
        {
            const float value = std::stof ((*n)[2].str());
            if ((*n)[1] == "default")
                parameter.defaultValue = value;
            else if ((*n)[1] == "minimum")
                parameter.minimum = value;
            else
                parameter.maximum = value;
        }
        parameters.push_back (parameter);
    }
    return parameters;
}

TEST (Lv2Bundle, ManifestNamesThePlugInItsBinaryAndDescription)
{
    const auto manifest = lv2Bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
    EXPECT_NE (manifest.find ("<" + uri + ">\n\ta lv2:Plugin ;"), std::string::npos) << manifest;
    // The IRI needs its spaces percent-encoded, while the file on disk has plain ones.
    EXPECT_NE (manifest.find ("lv2:binary <libWYV%20Tavone%20Bass.so>"), std::string::npos);
    EXPECT_NE (manifest.find ("rdfs:seeAlso <dsp.ttl>"), std::string::npos);
    EXPECT_TRUE (lv2Bundle.getChildFile ("libWYV Tavone Bass.so").existsAsFile());
}

TEST (Lv2Bundle, DescriptionNamesTheTwelveParametersWithRangesAndDefaults)
{
    const auto description = lv2Bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    EXPECT_NE (description.find ("@prefix plug:  <" + uri + ":> ."), std::string::npos);
    EXPECT_NE (description.find ("doap:name \"WYV Tavone Bass\""), std::string::npos);

    const Lv2Parameter expected[] {
        { "IN_GAIN", -10, 10, 0 }, { "OUT_GAIN", -10, 10, 0 }, { "LOW", -10, 10, 0 },   { "PRESENCIA", -10, 10, 0 },
        { "MID", -10, 10, 0 },     { "HIGH", -10, 10, 0 },     { "SAT_TYPE", 0, 1, 0 }, { "SAT_DRIVE", 0, 10, 0 },
        { "SAT_MIX", 0, 10, 0 },   { "SAT_SOLO", 0, 1, 0 },    { "PCOMP_MIX", 0, 10, 0 }, { "BYPASS", 0, 1, 0 },
    };
    const auto parameters = readParameters (description);
    // Stops here on a different count, because the loop indexes `expected` by the number of
    // parameters read.
    ASSERT_EQ (parameters.size(), std::size (expected));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i].id, expected[i].id);
        EXPECT_EQ (parameters[i].minimum, expected[i].minimum) << expected[i].id;
        EXPECT_EQ (parameters[i].maximum, expected[i].maximum) << expected[i].id;
        EXPECT_EQ (parameters[i].defaultValue, expected[i].defaultValue) << expected[i].id;
    }
}
} // namespace
