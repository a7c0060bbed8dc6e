/*
 * Checks the text edits that complete a generated LV2 bundle, using strings in memory only. One
 * edit swaps the manifest's unnamed program for the named presets, another tidies the maker's
 * entry and adds a licence, and a third produces the presets file. The tests expect the same
 * preset URI in the manifest, in the presets file and from lv2PresetUri, because that URI is what
 * joins the two files. The two edits of existing text return an empty optional when the text does
 * not fit, and must leave their own output unchanged when run again.
 */
#include "../../tools/presets/Lv2Bundle.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavone::presets;

const juce::String uri = "urn:maker:plug";

// The shape of the framework's generated manifest: the plug-in, its editor and one unnamed program preset.
const juce::String generatedManifest = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "\n"
                                       "<urn:maker:plug>\n"
                                       "\ta lv2:Plugin ;\n"
                                       "\trdfs:seeAlso <dsp.ttl> .\n"
                                       "\n"
                                       "<urn:maker:plug:UI>\n"
                                       "\ta ui:X11UI ;\n"
                                       "\trdfs:seeAlso <ui.ttl> .\n"
                                       "\n"
                                       "<urn:maker:plug:preset1>\n"
                                       "\ta pset:Preset ;\n"
                                       "\tlv2:appliesTo <urn:maker:plug> ;\n"
                                       "\trdfs:label \"\" ;\n"
                                       "\tstate:state [ <urn:maker:plug:Program> \"0\"^^xsd:int ; ] .\n"
                                       "\n";

const juce::String generatedDescription = "<urn:maker:plug>\n"
                                          "\ta lv2:Plugin ;\n"
                                          "\tdoap:name \"Plug\" ;\n"
                                          "\tdoap:description \"What it does\" ;\n"
                                          "\tdoap:maintainer [\n"
                                          "\t\ta foaf:Person ;\n"
                                          "\t\tfoaf:name \"Maker\" ;\n"
                                          "\t\tfoaf:homepage <> ;\n"
                                          "\t\tfoaf:mbox <> ;\n"
                                          "\t] ;\n"
                                          "\tlv2:port [ ] .\n";

// The quotes in the first description are there to exercise escaping, and the spaces in the names
// to exercise the URI form.
std::vector<Lv2Preset> twoPresets()
{
    juce::MemoryBlock state;
    // Five raw bytes, without the literal's terminating zero.
    state.append ("state", 5);
    return { { "Slap Pop", "Bright \"pops\"", state }, { "Dub Low End", "Deep", state } };
}

TEST (Lv2BundleText, ManifestDeclaresTheFactoryPresetsInsteadOfTheUnnamedProgram)
{
    const auto manifest = withFactoryPresets (generatedManifest, uri, twoPresets());
    ASSERT_TRUE (manifest.has_value());
    // The new URIs have a colon after "preset", so this text could only come from the old program
    // entry.
    EXPECT_FALSE (manifest->contains ("preset1"));
    EXPECT_FALSE (manifest->contains ("rdfs:label \"\""));
    // Matching up to the closing full stop shows that the neighbouring editor entry survives whole
    // when the program entry is removed.
    EXPECT_TRUE (manifest->contains ("<urn:maker:plug:UI>\n\ta ui:X11UI ;\n\trdfs:seeAlso <ui.ttl> .")) << *manifest;
    EXPECT_TRUE (manifest->contains ("<urn:maker:plug:preset:slap-pop>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:maker:plug> ;\n"
                                     "\trdfs:label \"Slap Pop\" ;\n\trdfs:seeAlso <presets.ttl> .")) << *manifest;
    EXPECT_TRUE (manifest->contains ("<urn:maker:plug:preset:dub-low-end>"));
    // Feeding the result back must neither add the presets twice nor be refused, so a finished
    // bundle can be completed again.
    EXPECT_EQ (withFactoryPresets (*manifest, uri, twoPresets()), manifest);
}

TEST (Lv2BundleText, AManifestOfAnotherPlugInIsNotTouched)
{
    // The URI must belong to the manifest's plug-in. A mismatch gives no value rather than the
    // unchanged text, so a caller can tell that nothing was added.
    EXPECT_FALSE (withFactoryPresets (generatedManifest, "urn:maker:other", twoPresets()).has_value());
    EXPECT_FALSE (withFactoryPresets ({}, uri, twoPresets()).has_value());
}

TEST (Lv2BundleText, DescriptionLosesTheEmptyAddressesAndStatesTheLicence)
{
    const auto description = withMakerAndLicence (generatedDescription, "http://spdx.org/licenses/X");
    ASSERT_TRUE (description.has_value());
    EXPECT_FALSE (description->contains ("<>")) << *description;
    EXPECT_TRUE (description->contains ("\tdoap:description \"What it does\" ;\n\tdoap:license <http://spdx.org/licenses/X> ;\n"));
    // With both empty address lines gone, the name must be followed directly by the closing
    // bracket, so the nested entry stays well formed.
    EXPECT_TRUE (description->contains ("\t\tfoaf:name \"Maker\" ;\n\t] ;"));
    EXPECT_EQ (withMakerAndLicence (*description, "http://spdx.org/licenses/X"), description);

    // A maker with real addresses keeps them.
    const auto withAddresses = generatedDescription.replace ("foaf:homepage <>", "foaf:homepage <https://maker.example>");
    EXPECT_TRUE (withMakerAndLicence (withAddresses, "urn:l")->contains ("foaf:homepage <https://maker.example> ;"));
    // This text has no maker or description entry to work on, so the edit gives no value.
    EXPECT_FALSE (withMakerAndLicence ("<urn:maker:plug> a lv2:Plugin .\n", "urn:l").has_value());
}

TEST (Lv2BundleText, PresetsFileHoldsNameCommentAndStateUnderTheWrappersKey)
{
    const auto presets = twoPresets();
    const auto ttl = makeLv2PresetsTtl (uri, presets);
    // The description's plain quotes must appear with a backslash before each, or they would end
    // the Turtle string early.
    EXPECT_TRUE (ttl.contains ("<urn:maker:plug:preset:slap-pop>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:maker:plug> ;\n"
                               "\trdfs:label \"Slap Pop\" ;\n\trdfs:comment \"Bright \\\"pops\\\"\" ;\n"))
        << ttl;
    // The expected text uses JUCE's own base64 form, which starts with the byte count and a dot
    // ("5." here), so a standard base64 encoder would not match.
    EXPECT_TRUE (ttl.contains ("\t\t<urn:maker:plug:StateString> \"" + presets[0].state.toBase64Encoding() + "\"\n\t] .\n"));
}

TEST (Lv2BundleText, PresetUrisComeFromTheNames)
{
    EXPECT_EQ (lv2PresetUri (uri, "Slap Pop"), "urn:maker:plug:preset:slap-pop");
    EXPECT_EQ (lv2PresetUri (uri, "Moderno Fuzz Wall"), "urn:maker:plug:preset:moderno-fuzz-wall");
    // Outer spaces vanish and each run of spaces or punctuation becomes one hyphen: the double
    // space gives "clean-di", " / " gives "di-glue", and the digit stays.
    EXPECT_EQ (lv2PresetUri (uri, " Clean  DI / Glue 2 "), "urn:maker:plug:preset:clean-di-glue-2");
}
} // namespace
