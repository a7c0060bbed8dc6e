// tavone-presets: the factory presets in the plug-in's formats.
//   tavone-presets OUTPUT_FOLDER            writes one VST3 preset file "<name>.vstpreset" per preset
//   tavone-presets --states OUTPUT_FOLDER   writes one state file "<name>.state" per preset: the processor's own
//                                           saved state, as the standalone program and the renderer load it
//   tavone-presets --lv2 BUNDLE             completes a built LV2 bundle: its presets, maker and licence
// An OUTPUT_FOLDER is made when missing; every file is written, or none.
#include "../../Source/presets/FactoryPresets.h"
#include "Lv2Bundle.h"
#include "PluginProcessor.h"
#include "VstPresetFile.h"

#include "../common/CommandLineTool.h"

namespace
{
using tavone::tools::ToolOutputs;

const char* const usage = "usage: tavone-presets OUTPUT_FOLDER | tavone-presets --states OUTPUT_FOLDER | tavone-presets --lv2 LV2_BUNDLE_FOLDER";

// The product's licence, as LV2 hosts and checkers read it.
const juce::String licenceUri = juce::String ("http://spdx.org/licenses/") + TAVONE_LICENSE_SPDX;

juce::MemoryBlock savedStateOf (const tavone::presets::FactoryPreset& preset)
{
    return tavone::presets::savedStateOf<TavoneBassAudioProcessor, juce::MemoryBlock> (preset);
}

juce::File existingFolder (const juce::String& path)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (! folder.isDirectory())
        throw tavone::tools::ToolError ("no such folder: " + folder.getFullPathName());
    return folder;
}

// A folder to write the presets into, made (with its parents) when it is missing.
juce::File outputFolder (const juce::String& path)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (const auto made = folder.createDirectory(); made.failed())
        throw tavone::tools::ToolError ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
    return folder;
}

void writeText (ToolOutputs& outputs, const juce::File& file, const juce::String& text)
{
    outputs.write (file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, "\n"); });
}

// Writes one file per preset into `folder`: "<name><suffix>", holding what `contentOf` makes of the preset.
template <typename Content>
void writePresetFiles (ToolOutputs& outputs, const juce::File& folder, const char* suffix, Content&& contentOf)
{
    for (const auto& preset : tavone::presets::factoryPresets)
    {
        const juce::MemoryBlock data = contentOf (preset);
        outputs.write (folder.getChildFile (juce::String (preset.name) + suffix),
                       [&data] (juce::OutputStream& out) { return out.write (data.getData(), data.getSize()); }, "");
    }
}

void writeVstPresets (ToolOutputs& outputs, const juce::File& folder)
{
    const auto classId = tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    writePresetFiles (outputs, folder, ".vstpreset", [&classId] (const tavone::presets::FactoryPreset& preset)
    {
        return tavone::presets::makeVstPreset (classId, savedStateOf (preset), preset.name, JucePlugin_Name, JucePlugin_Vst3Category);
    });
}

// Every file is worked out before the first is written, so a bundle that cannot be completed stays as it was.
void completeLv2Bundle (ToolOutputs& outputs, const juce::File& bundle)
{
    const juce::String pluginUri (TAVONE_LV2_URI);
    std::vector<tavone::presets::Lv2Preset> presets;
    for (const auto& preset : tavone::presets::factoryPresets)
        presets.push_back ({ preset.name, preset.description, savedStateOf (preset) });

    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    const auto dspFile = bundle.getChildFile ("dsp.ttl");
    for (const auto& file : { manifestFile, dspFile })
        if (! file.existsAsFile())
            throw tavone::tools::ToolError (bundle.getFullPathName() + " is not a built LV2 bundle of the plug-in: it has no " + file.getFileName());
    const auto manifest = tavone::presets::withFactoryPresets (manifestFile.loadFileAsString(), pluginUri, presets);
    if (! manifest)
        throw tavone::tools::ToolError (manifestFile.getFullPathName() + " does not describe " + pluginUri);
    const auto dsp = tavone::presets::withMakerAndLicence (dspFile.loadFileAsString(), licenceUri);
    if (! dsp)
        throw tavone::tools::ToolError (dspFile.getFullPathName() + " has no description of the plug-in");

    writeText (outputs, bundle.getChildFile (tavone::presets::lv2PresetsFileName), tavone::presets::makeLv2PresetsTtl (pluginUri, presets));
    writeText (outputs, dspFile, *dsp);
    writeText (outputs, manifestFile, *manifest);
    outputs.commit();
    std::cout << "completed " << bundle.getFullPathName() << "\n";
}

int run (const juce::StringArray& arguments, ToolOutputs& outputs)
{
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
        std::cout << usage << "\n";
    else if (arguments.size() == 2 && arguments[0] == "--lv2")
        completeLv2Bundle (outputs, existingFolder (arguments[1]));
    else if (arguments.size() == 2 && arguments[0] == "--states")
        writePresetFiles (outputs, outputFolder (arguments[1]), ".state", savedStateOf);
    else if (arguments.size() == 1 && ! arguments[0].startsWith ("-"))
        writeVstPresets (outputs, outputFolder (arguments[0]));
    else
        throw tavone::tools::ToolError (usage);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return tavone::tools::runCommandLineTool ("tavone-presets", argc, argv, run);
}
