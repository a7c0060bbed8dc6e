#include "StateBlock.h"

namespace tavone::stateblock
{
namespace
{
// A saved state block: "VC2!", the text's length, the XML text, a zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;
constexpr int stateBlockTextOffset = 8;

// Whether `numBytes` bytes are UTF-8 as its standard defines it: every sequence complete, its continuation bytes
// 10xxxxxx, no overlong forms, no surrogates, nothing past U+10FFFF. The framework's own check lets a lead byte
// stand before any byte at all, and its XML reader then steps past the end of the text.
bool isStrictUtf8 (const char* text, int numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (int i = 0; i < numBytes;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int continuations = 0;
        unsigned char lowest = 0x80, highest = 0xbf;   // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            lowest = lead == 0xe0 ? 0xa0 : 0x80;
            highest = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            lowest = lead == 0xf0 ? 0x90 : 0x80;
            highest = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (i + continuations >= numBytes || bytes[i + 1] < lowest || bytes[i + 1] > highest)
            return false;
        for (int k = 2; k <= continuations; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += continuations + 1;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> xmlOf (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateBlockTextOffset || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + stateBlockTextOffset;
    const auto* end = text + std::min (length, sizeInBytes - stateBlockTextOffset);
    const auto textBytes = static_cast<int> (std::find (text, end, '\0') - text);
    if (textBytes == 0 || ! isStrictUtf8 (text, textBytes))
        return {};

    // The framework's XML reader loops for ever on a processing instruction ("<?...?>") that stands before text
    // inside an element. A saved state holds one only as its declaration, at the start: any other is damage.
    const auto xmlText = juce::String::fromUTF8 (text, textBytes);
    const auto declaration = xmlText.trimStart().startsWith ("<?xml") ? xmlText.indexOf ("?>") : -1;
    if (xmlText.indexOf (declaration < 0 ? 0 : declaration + 2, "<?") >= 0)
        return {};

    return juce::parseXML (xmlText);
}

bool isUnreadableValue (const juce::var& value)
{
    // The framework reads the number at the text's start and ignores the rest, so "3,5" would be 3 and "loud" 0.
    const auto text = value.toString();
    auto position = text.getCharPointer();
    const auto number = juce::CharacterFunctions::readDoubleValue (position);
    return text.trim().isEmpty() || ! position.findEndOfWhitespace().isEmpty() || std::isnan (number);
}
} // namespace tavone::stateblock
