/*
 * Writes and reads VST3 preset files: a 48-byte header, the processor's state, an XML description,
 * and last a chunk list with the offset and size of both. The header holds the list's offset, so a
 * reader goes from the header to the list and from there to the state. makeVstPreset() works out
 * the offsets before it writes, and readVstPreset() checks them against the file before it copies
 * anything.
 */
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
    // Widening to 64 bits keeps a code with its top bit set positive, and the padding restores
    // leading zeros: 0x1A2B gives "00001A2B".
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
    // 16 + 8 + 8 digits make the 32 that classIdLength asks for.
    return processorClassPrefix + hex8 (manufacturerCode) + hex8 (pluginCode);
}

juce::MemoryBlock makeVstPreset (const juce::String& classId, const juce::MemoryBlock& processorState, const juce::String& presetName,
                                 const juce::String& pluginName, const juce::String& pluginCategory)
{
    // Exactly 32 bytes of the ID are copied below, with neither length nor terminator, so it must
    // be that long.
    jassert (classId.length() == classIdLength);
    const auto info = metaInfo (presetName, pluginName, pluginCategory).toUTF8();
    const auto infoSize = static_cast<juce::int64> (std::strlen (info));
    const auto stateSize = static_cast<juce::int64> (processorState.getSize());

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), classIdLength);
    // The list follows both chunks: with 100 bytes of state and 200 of description, the state
    // starts at 48, the description at 148 and the list at 348.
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

VstPresetContents readVstPreset (const juce::MemoryBlock& file)
{
    VstPresetContents contents;
    const auto size = static_cast<juce::int64> (file.getSize());
    // The stream reads the caller's block in place, without a copy of its own.
    juce::MemoryInputStream in (file, false);
    char id[4] = {};
    // With at least 48 bytes present, the header reads below cannot run short, and `size - 8`
    // cannot go negative.
    if (size < headerSize || in.read (id, 4) != 4 || std::memcmp (id, "VST3", 4) != 0)
        return contents;
    in.readInt();   // version
    juce::MemoryBlock classId;
    in.readIntoMemoryBlock (classId, classIdLength);
    const auto listOffset = in.readInt64();

    // The chunk list: its ID, the number of entries, then each entry's ID, offset and size.
    if (listOffset < headerSize || listOffset > size - 8 || ! in.setPosition (listOffset) || in.read (id, 4) != 4
        || std::memcmp (id, "List", 4) != 0)
        return contents;
    const auto entries = in.readInt();
    // The count comes from the file, so the end of the data also stops the loop.
    for (int i = 0; i < entries && ! in.isExhausted(); ++i)
    {
        in.read (id, 4);
        const auto offset = in.readInt64(), length = in.readInt64();
        // The state must lie between header and list. Comparing `length` with the room left,
        // instead of adding it to `offset`, avoids overflow: with the list at 348 and offset 48,
        // at most 300 bytes pass. If several entries qualify, the last one wins.
        if (std::memcmp (id, "Comp", 4) == 0 && offset >= headerSize && length >= 0 && offset <= listOffset && length <= listOffset - offset)
        {
            contents.isVstPreset = true;
            contents.classId = classId.toString();
            contents.processorState = juce::MemoryBlock (juce::addBytesToPointer (file.getData(), offset), static_cast<size_t> (length));
        }
    }
    return contents;
}
} // namespace tavone::presets
