#include "VstPresetFile.h"

namespace tavone::presets
{
namespace
{
constexpr int formatVersion = 1;
constexpr int classIdLength = 32;
// Chunk ID, version, class ID, offset of the chunk list.
constexpr int headerSize = 4 + 4 + classIdLength + 8;
// The first sixteen hexadecimal digits of the processor class IDs of JUCE's VST3 wrapper.
const char* const processorClassPrefix = "ABCDEF019182FAEB";

juce::String hex8 (juce::uint32 value)
{
    return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 8).toUpperCase();
}

juce::String metaInfo (const juce::String& presetName, const juce::String& pluginName, const juce::String& pluginCategory)
{
    juce::XmlElement root ("MetaInfo");
    const auto attribute = [&root] (const char* id, const juce::String& value)
    {
        auto* attr = root.createNewChildElement ("Attr");
        attr->setAttribute ("id", id);
        attr->setAttribute ("value", value);
        attr->setAttribute ("type", "string");
        attr->setAttribute ("flags", "writeProtected");
    };
    attribute ("MediaType", "VstPreset");
    attribute ("PlugInName", pluginName);
    attribute ("PlugInCategory", pluginCategory);
    attribute ("Name", presetName);
    return root.toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

juce::String processorClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode)
{
    return processorClassPrefix + hex8 (manufacturerCode) + hex8 (pluginCode);
}

juce::MemoryBlock makeVstPreset (const juce::String& classId, const juce::MemoryBlock& processorState, const juce::String& presetName,
                                 const juce::String& pluginName, const juce::String& pluginCategory)
{
    jassert (classId.length() == classIdLength);
    const auto info = metaInfo (presetName, pluginName, pluginCategory).toUTF8();
    const auto infoSize = static_cast<juce::int64> (std::strlen (info));
    const auto stateSize = static_cast<juce::int64> (processorState.getSize());

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), classIdLength);
    out.writeInt64 (headerSize + stateSize + infoSize);

    out.write (processorState.getData(), processorState.getSize());
    out.write (info, static_cast<size_t> (infoSize));

    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (stateSize);
    out.write ("Info", 4);
    out.writeInt64 (headerSize + stateSize);
    out.writeInt64 (infoSize);
    return out.getMemoryBlock();
}
} // namespace tavone::presets
