/*
 * Makes and edits Turtle as plain text, without parsing it. presets.ttl is built from nothing, the
 * manifest is cut into statements that are filtered and added to, and dsp.ttl is changed line by
 * line. presetHead() and lv2PresetUri() serve both presets.ttl and the manifest, so that a preset
 * has the same URI in each. No files are read or written here; callers pass in text and get text
 * back.
 */
#include "Lv2Bundle.h"

#include <algorithm>
#include <utility>

namespace tavone::presets
{
namespace
{
juce::String turtleString (const juce::String& text)
{
    // Backslashes go first. Were the quotes escaped before them, a"b would become a\"b and then
    // a\\"b, where the quote ends the string too early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

juce::String stateKey (const juce::String& pluginUri)
{
    return pluginUri + ":StateString";
}

// The framework's files and ours separate statements (and the block of prefixes) by blank lines.
juce::StringArray statementsOf (const juce::String& text)
{
    juce::StringArray statements;
    juce::String current;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Only a blank line that follows text closes a statement, so several in a row add no empty
        // ones.
        if (line.trim().isNotEmpty())
            current << (current.isEmpty() ? "" : "\n") << line.trimEnd();
        else if (current.isNotEmpty())
            statements.add (std::exchange (current, {}));
    }
    // The last statement may end with the text instead of a blank line.
    if (current.isNotEmpty())
        statements.add (current);
    return statements;
}

// The lines a preset's statement starts with, in presets.ttl and in the manifest alike.
juce::String presetHead (const juce::String& pluginUri, const Lv2Preset& preset)
{
    // Ends in a semicolon, so the caller has to add at least one more property and the closing
    // dot.
    return "<" + lv2PresetUri (pluginUri, preset.name) + ">\n"
         + "\ta pset:Preset ;\n"
         + "\tlv2:appliesTo <" + pluginUri + "> ;\n"
         + "\trdfs:label " + turtleString (preset.name) + " ;\n";
}

bool isPresetOf (const juce::String& statement, const juce::String& pluginUri)
{
    // There is no colon after "preset", so this also matches the ":preset:" URIs made below; a
    // second run thus replaces its own declarations instead of doubling them.
    return statement.startsWith ("<" + pluginUri + ":preset") && statement.contains ("pset:Preset");
}
} // namespace

juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& presetName)
{
    // Characters outside the list are dropped, not turned into hyphens: "Hi-Fi  Rock" becomes
    // "hifi  rock", then "hifi-rock", the empty token between the two spaces being skipped. Names
    // that differ only in dropped characters would share a URI.
    juce::String slug;
    for (const auto& word : juce::StringArray::fromTokens (presetName.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 "), " ", ""))
        if (word.isNotEmpty())
            slug << (slug.isEmpty() ? "" : "-") << word;
    return pluginUri + ":preset:" + slug;
}

juce::String makeLv2PresetsTtl (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    for (const auto& preset : presets)
        ttl << "\n" << presetHead (pluginUri, preset)
            << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << stateKey (pluginUri) << "> " << turtleString (preset.state.toBase64Encoding()) << "\n"
            << "\t] .\n";
    return ttl;
}

std::optional<juce::String> withFactoryPresets (const juce::String& manifest, const juce::String& pluginUri,
                                                const std::vector<Lv2Preset>& presets)
{
    auto statements = statementsOf (manifest);
    // The ">" right after the URI keeps the plug-in's presets, whose URIs begin the same way, from
    // passing for the plug-in.
    const auto describesPlugin = [&] (const juce::String& s) { return s.startsWith ("<" + pluginUri + ">") && s.contains ("lv2:Plugin"); };
    if (std::none_of (statements.begin(), statements.end(), describesPlugin))
        return std::nullopt;

    juce::StringArray kept;
    for (const auto& statement : statements)
        if (! isPresetOf (statement, pluginUri))
            kept.add (statement);

    for (const auto& preset : presets)
        kept.add (presetHead (pluginUri, preset) + "\trdfs:seeAlso <" + lv2PresetsFileName + "> .");

    return kept.joinIntoString ("\n\n") + "\n";
}

std::optional<juce::String> withMakerAndLicence (const juce::String& dspTtl, const juce::String& licenceUri)
{
    juce::StringArray lines;
    lines.addLines (dspTtl);

    const auto isEmptyAddress = [] (const juce::String& line)
    {
        const auto trimmed = line.trim();
        // Blanks are removed before the comparison, so the spacing around "<>" does not matter. A
        // line that ends in a dot is kept, since the dot closes the statement.
        return (trimmed.startsWith ("foaf:homepage") || trimmed.startsWith ("foaf:mbox")) && trimmed.removeCharacters (" \t").endsWith ("<>;");
    };
    // Runs backwards so that a removal does not shift the lines still to be looked at.
    for (int i = lines.size(); --i >= 0;)
        if (isEmptyAddress (lines[i]))
            lines.remove (i);

    int description = -1;
    bool hasLicence = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto trimmed = lines[i].trim();
        if (trimmed.startsWith ("doap:description"))
            description = i;
        hasLicence = hasLicence || trimmed.startsWith ("doap:license");
    }
    if (description < 0)
        return std::nullopt;

    // `description` was found after the removals, so it still points at the right line. The new
    // line goes between two properties, which relies on the description being one line that ends
    // in a semicolon.
    if (! hasLicence)
        lines.insert (description + 1, "\tdoap:license <" + licenceUri + "> ;");

    return lines.joinIntoString ("\n").trimEnd() + "\n";
}
} // namespace tavone::presets
