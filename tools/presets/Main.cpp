// tavone-presets: writes the factory presets as VST3 preset files, one "<name>.vstpreset" per preset.
//   tavone-presets OUTPUT_FOLDER
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "VstPresetFile.h"

#include "../common/CommandLineTool.h"

namespace
{
int run (const juce::StringArray& arguments)
{
    if (arguments.size() != 1)
        throw tavone::tools::ToolError ("usage: tavone-presets OUTPUT_FOLDER");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! folder.isDirectory())
        throw tavone::tools::ToolError ("no such folder: " + folder.getFullPathName());

    const auto classId = tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    for (const auto& preset : tavone::presets::factoryPresets)
    {
        TavoneBassAudioProcessor processor;
        tavone::presets::applyFactoryPreset (processor, preset);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto data = tavone::presets::makeVstPreset (classId, state, preset.name, JucePlugin_Name, JucePlugin_Vst3Category);
        tavone::tools::writeFileAtomically (file, [&data] (juce::OutputStream& out) { return out.write (data.getData(), data.getSize()); });
        std::cout << "wrote " << file.getFullPathName() << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return tavone::tools::runCommandLineTool ("tavone-presets", argc, argv, run);
}
