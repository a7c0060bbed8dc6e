/*
 * Saves and restores whole processors through their state block and checks what the parameters
 * hold afterwards. Most tests build a block, either from a source processor or by hand with
 * blockWithText, pass it to setStateInformation and read the knobs back in plain units. The layout
 * they rely on is four magic bytes, a four-byte little-endian length, the XML text and one closing
 * zero, which is where the offsets 4 and 8 and the overhead of 9 bytes come from. Tests of refusal
 * first move parameters off their defaults, so that a value kept can be told from a value reset.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Takes the value in the parameter's own units and normalises it through the parameter's range,
// since setValueNotifyingHost expects 0 to 1. The ID must exist: the pointer is used without a
// check.
void setPlain (TavoneBassAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Reads the atomic the parameter tree keeps for this ID, already in plain units, so it compares
// directly with what setPlain was given. An unknown ID is not handled here either.
float plain (TavoneBassAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// A block in the product's own layout around any XML text.
juce::MemoryBlock blockWithText (const juce::String& xml, juce::uint32 magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores the low byte first, so the default 0x21324356 becomes the bytes 56 43 32 21,
    // which read "VC2!".
    out.writeInt (static_cast<int> (magic));
    // The length counts UTF-8 bytes, not characters, and leaves out the closing zero:
    // "<Parameters/>" gives 13 in a block of 4 + 4 + 13 + 1 = 22 bytes.
    out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream may have grown the block beyond what was written; flushing trims it to size. It
    // has to happen here because the stream is still alive when the block is returned.
    out.flush();
    return block;
}

// The order matters: NonDefaultValues pairs its numbers with these IDs by index, and snapshot
// returns its values in the same order. An ID added here needs a number at the same place there,
// or the loop reads past the end of that array.
const char* const allIds[] = { "IN_GAIN", "OUT_GAIN", "LOW", "PRESENCIA", "MID", "HIGH",
                               "SAT_TYPE", "SAT_DRIVE", "SAT_MIX", "SAT_SOLO", "PCOMP_MIX", "BYPASS" };

// Works entirely in its constructor; the object left behind holds nothing. Each number differs
// from the default of 0, so a restore that wrongly applied defaults would show in every parameter.
struct NonDefaultValues
{
    explicit NonDefaultValues (TavoneBassAudioProcessor& processor)
    {
        const float values[] = { 2.5f, -3.1f, 4.0f, -7.5f, 9.9f, -10.0f, 1.0f, 6.6f, 3.3f, 1.0f, 0.1f, 1.0f };
        for (size_t i = 0; i < std::size (allIds); ++i)
            setPlain (processor, allIds[i], values[i]);
    }
};

// Two snapshots compare exactly, float by float, so equality means that no parameter moved at all.
std::vector<float> snapshot (TavoneBassAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* id : allIds)
        values.push_back (plain (processor, id));
    return values;
}
} // namespace

// Uses an untouched processor, which makes the expected text predictable: every parameter is at
// its default and is written as "0.0".
TEST (State, BlockLayout)
{
    TavoneBassAudioProcessor processor;
    juce::MemoryBlock block;
    // The block starts with unrelated bytes to show that saving replaces its contents. If saving
    // appended, the magic would be found at offset 7 instead of 0.
    block.append ("garbage", 7);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    // Must stop the test on failure, because the unsigned size - 9 below would wrap around for a
    // shorter block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    juce::uint32 length;
    std::memcpy (&length, bytes + 4, 4);
    // The stored length is little-endian, so the expected number is put in that byte order before
    // the raw four bytes are compared.
    EXPECT_EQ (length, juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (block.getSize() - 9)));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), static_cast<size_t> (block.getSize() - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"));
    EXPECT_TRUE (text.endsWith ("</Parameters>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // Twelve children in the tree's order, each with its ID then its value.
    const juce::String expectedOrder[] = { "BYPASS", "HIGH", "IN_GAIN", "LOW", "MID", "OUT_GAIN",
                                           "PCOMP_MIX", "PRESENCIA", "SAT_DRIVE", "SAT_MIX", "SAT_SOLO", "SAT_TYPE" };
    int position = 0;
    for (const auto& id : expectedOrder)
    {
        const auto child = "<PARAM id=\"" + id + "\" value=\"0.0\"/>";
        // Each search starts at the previous child, and the match must lie strictly after it. A
        // child that is missing gives -1 and one that is out of order is not found ahead, so both
        // fail.
        const int found = text.indexOf (position, child);
        EXPECT_GT (found, position) << id;
        position = found;
    }
}

// Compares with the source's snapshot, not with the numbers in NonDefaultValues, so any rounding a
// parameter's range applies when set does not matter; the trip through text must then be exact.
TEST (State, RoundTripReproducesEveryValue)
{
    TavoneBassAudioProcessor source;
    NonDefaultValues set (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    TavoneBassAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (snapshot (restored), snapshot (source));
}

TEST (State, MalformedBlocksChangeNothing)
{
    TavoneBassAudioProcessor reference;
    juce::MemoryBlock good;
    reference.getStateInformation (good);   // all defaults: restoring it would change everything

    // Skips the eight header bytes and reads up to the closing zero, which gives the saved text
    // alone.
    const juce::String validXml = juce::String (static_cast<const char*> (good.getData()) + 8);

    auto wrongMagic = blockWithText (validXml, 0x21324357);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    // Four 0xff bytes are -1 when the length is read as a signed integer.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    // The closing tag takes 13 of the 20 characters, so the root element stays open. blockWithText
    // writes a length that fits the shortened text, which leaves the XML as the only thing wrong.
    auto truncatedText = blockWithText (validXml.dropLastCharacters (20));
    auto otherRoot = blockWithText ("<Settings><PARAM id=\"LOW\" value=\"1\"/></Settings>");
    auto zeroAtStart = blockWithText (validXml);
    // Offset 8 is the first byte of the text, so the text is empty although the length still
    // promises all of it.
    static_cast<char*> (zeroAtStart.getData())[8] = 0;
    juce::MemoryBlock eightBytes (good.getData(), 8);
    // Text that is no UTF-8: the framework's reader runs past its end on these, so they must never reach it.
    const auto withRawText = [] (std::initializer_list<unsigned char> bytes, bool closingZero)
    {
        // Writes the bytes exactly as given, with no juce::String in between. Without the closing
        // zero the data stops right where the text does, so nothing but the length and the size of
        // the data marks its end.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (bytes.size()));
        for (auto b : bytes)
            out.writeByte (static_cast<char> (b));
        if (closingZero)
            out.writeByte (0);
        out.flush();
        return block;
    };
    auto brokenSequences = withRawText ({ 0x89, 0x89, 0x89, 0x89, 0x0c, 0xbc, 0x75, 0xcd }, false);
    auto rootThenBroken = withRawText ({ '<', 'P', 'A', 'R', 'A', 'M', 'E', 'T', 'E', 'R', 'S', '>', 0x89, 0x89, 0x89, 0x89, 0x0c, 0xbc, 0x75, 0xcd }, true);
    auto leadByteAtTheEnd = withRawText ({ '<', 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '/', '>', 0xe2, 0x82 }, true);
    auto overlong = withRawText ({ '<', 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '/', '>', 0xc0, 0xaf }, true);
    // A lead byte before a byte that continues nothing: the framework's own check lets this pass.
    auto leadBeforeAscii = withRawText ({ '<', 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '/', '>', 0xca, 0xca, 0xc9, 'm' }, true);
    auto surrogate = withRawText ({ '<', 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '/', '>', 0xed, 0xa0, 0x80 }, true);
    // The framework's XML reader never returns from a processing instruction before text inside an element.
    auto instructionBeforeText = blockWithText ("<?xml version=\"1.0\"?> <Parameters><?x?>a<PARAM id=\"LOW\" value=\"3\"/></Parameters>");
    // LOW stands at 4 from NonDefaultValues, so reading this text would show as a change to 3.
    auto secondDeclaration = blockWithText ("<?xml version=\"1.0\"?> <?xml version=\"1.0\"?><Parameters><PARAM id=\"LOW\" value=\"3\"/></Parameters>");

    const std::pair<const char*, juce::MemoryBlock*> cases[] = {
        { "wrong magic", &wrongMagic }, { "zero length", &zeroLength }, { "negative length", &negativeLength },
        { "unparsable", &truncatedText }, { "other root", &otherRoot }, { "zero byte at the start", &zeroAtStart },
        { "eight bytes", &eightBytes }, { "broken UTF-8 sequences", &brokenSequences },
        { "the root, then broken UTF-8", &rootThenBroken }, { "a sequence cut short at the end", &leadByteAtTheEnd },
        { "an overlong sequence", &overlong }, { "a lead byte before one that continues nothing", &leadBeforeAscii },
        { "a surrogate", &surrogate }, { "a processing instruction before text", &instructionBeforeText },
        { "a second declaration", &secondDeclaration },
    };

    for (auto [what, block] : cases)
    {
        // A new processor for every case keeps one failure from spoiling the starting values of
        // the next.
        TavoneBassAudioProcessor processor;
        NonDefaultValues set (processor);
        const auto before = snapshot (processor);
        processor.setStateInformation (block->getData(), static_cast<int> (block->getSize()));
        EXPECT_EQ (snapshot (processor), before) << what;
    }

    TavoneBassAudioProcessor processor;
    NonDefaultValues set (processor);
    const auto before = snapshot (processor);
    processor.setStateInformation (nullptr, 0);
    // Three bytes do not even hold the whole magic.
    processor.setStateInformation (good.getData(), 3);
    EXPECT_EQ (snapshot (processor), before);
}

// The text ends at its first zero byte: whatever follows it inside the length (even bytes that are no UTF-8) is
// not part of it.
TEST (State, TextEndsAtItsFirstZeroByte)
{
    TavoneBassAudioProcessor source;
    setPlain (source, "LOW", 6.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto textLength = block.getSize() - 9;
    const unsigned char garbage[] = { 0x89, 0xcd, 0xff, 0x00 };
    block.append (garbage, sizeof (garbage));
    // Covers the text, its own closing zero and the four extra bytes, which is exactly the data
    // now present. The bad bytes therefore lie inside the stated length, and only the zero before
    // them keeps them out of the text.
    const auto length = static_cast<juce::uint32> (textLength + 1 + sizeof (garbage));
    std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);

    TavoneBassAudioProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (plain (processor, "LOW"), 6.0f);
}

// Text in any script reads as it was written: only broken UTF-8 is refused.
TEST (State, ValidUtf8OfEveryLengthIsRead)
{
    TavoneBassAudioProcessor processor;
    // The attribute holds characters of two, three and four bytes, next to the one-byte characters
    // of the markup.
    const auto block = blockWithText (juce::String::fromUTF8 ("<Parameters note=\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\">"
                                                              "<PARAM id=\"LOW\" value=\"4\"/></Parameters>"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (plain (processor, "LOW"), 4.0f);
}

TEST (State, RootTagIsMatchedWithoutRegardToCase)
{
    TavoneBassAudioProcessor processor;
    const auto block = blockWithText ("<parameters><PARAM id=\"LOW\" value=\"4.5\"/></parameters>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "LOW"), 4.5f);
}

TEST (State, AMissingChildKeepsItsParameterAndAMissingValueGivesTheDefault)
{
    TavoneBassAudioProcessor processor;
    setPlain (processor, "PCOMP_MIX", 6.0f);
    setPlain (processor, "SAT_MIX", 5.0f);
    setPlain (processor, "LOW", 2.0f);

    // Covers three situations at once: PCOMP_MIX has no child and stays at 6, SAT_MIX has a child
    // without a value and goes from 5 to its default 0, and LOW is set normally. The unknown ID
    // must not disturb the others.
    const auto block = blockWithText ("<Parameters><PARAM id=\"SAT_MIX\"/><PARAM id=\"LOW\" value=\"-3\"/>"
                                      "<PARAM id=\"NOT_A_PARAMETER\" value=\"1\"/></Parameters>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (plain (processor, "PCOMP_MIX"), 6.0f);
    EXPECT_FLOAT_EQ (plain (processor, "SAT_MIX"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "LOW"), -3.0f);

    // The kept parameter is part of the tree again, so it saves and restores like the others.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TavoneBassAudioProcessor other;
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (plain (other, "PCOMP_MIX"), 6.0f);
}

TEST (State, ALengthBeyondTheDataIsCutToTheData)
{
    TavoneBassAudioProcessor processor;
    auto block = blockWithText ("<Parameters><PARAM id=\"MID\" value=\"7\"/></Parameters>");
    // Far more than the bytes that follow the header; the text still ends properly, at the closing
    // zero.
    const juce::uint32 tooLong = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (100000));
    std::memcpy (static_cast<char*> (block.getData()) + 4, &tooLong, 4);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "MID"), 7.0f);
}

TEST (State, ASecondRestoreIntoTheSameProcessorAppliesEveryValue)
{
    TavoneBassAudioProcessor source;
    setPlain (source, "LOW", 3.5f);
    juce::MemoryBlock first;
    source.getStateInformation (first);
    // Only MID changes between the two saves, so the second restore brings a new value for MID
    // and, for LOW, the one it already has. Both must hold afterwards.
    setPlain (source, "MID", -4.0f);
    juce::MemoryBlock second;
    source.getStateInformation (second);

    TavoneBassAudioProcessor restored;
    restored.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    EXPECT_EQ (plain (restored, "LOW"), 3.5f);
    restored.setStateInformation (second.getData(), static_cast<int> (second.getSize()));
    EXPECT_EQ (plain (restored, "LOW"), 3.5f);
    EXPECT_EQ (plain (restored, "MID"), -4.0f);
}

// A state or preset that holds no number for a knob, the voicing choice or a switch leaves each as it was, and
// the next save holds numbers only; values out of range keep being clamped.
TEST (State, AValueThatIsNoNumberKeepsItsParameterAndOutOfRangeValuesAreClamped)
{
    TavoneBassAudioProcessor processor;
    // All three start away from 0, so keeping the value is distinct from falling back to the
    // default, which is what a child with no value attribute gets.
    setPlain (processor, "LOW", 3.0f);
    setPlain (processor, "SAT_TYPE", 1.0f);
    setPlain (processor, "BYPASS", 1.0f);

    const auto block = blockWithText ("<Parameters><PARAM id=\"LOW\" value=\"nan\"/><PARAM id=\"SAT_TYPE\" value=\"NaN\"/>"
                                      "<PARAM id=\"BYPASS\" value=\"-nan\"/><PARAM id=\"MID\" value=\"inf\"/>"
                                      "<PARAM id=\"HIGH\" value=\"-inf\"/><PARAM id=\"SAT_DRIVE\" value=\"1e9\"/></Parameters>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (plain (processor, "LOW"), 3.0f);
    EXPECT_EQ (plain (processor, "SAT_TYPE"), 1.0f);
    EXPECT_EQ (plain (processor, "BYPASS"), 1.0f);
    // An infinity counts as a number here, so it is clamped to the end of the range: 10 for "inf",
    // -10 for "-inf", just as 1e9 becomes 10 for SAT_DRIVE.
    EXPECT_EQ (plain (processor, "MID"), 10.0f);
    EXPECT_EQ (plain (processor, "HIGH"), -10.0f);
    EXPECT_EQ (plain (processor, "SAT_DRIVE"), 10.0f);

    // Text that only starts with a number, or holds none, is no number either; the framework's own syntax
    // (spaces around it, a sign, an exponent) still is one.
    const std::pair<const char*, float> texts[] { { "3,5", 3.0f }, { "loud", 3.0f }, { "", 3.0f }, { " ", 3.0f },
                                                  { "2 dB", 3.0f }, { "-nan(0x1)", 3.0f }, { " -2.5e0 ", -2.5f },
                                                  { "+4", 4.0f }, { "3.", 3.0f } };
    for (const auto& [text, expected] : texts)
    {
        // Put back on every pass, since an accepted text such as "+4" moves LOW. Against a start
        // of 3, taking just the leading number of "2 dB" would show as 2.
        setPlain (processor, "LOW", 3.0f);
        const auto one = blockWithText (juce::String ("<Parameters><PARAM id=\"LOW\" value=\"") + text + "\"/></Parameters>");
        processor.setStateInformation (one.getData(), static_cast<int> (one.getSize()));
        EXPECT_EQ (plain (processor, "LOW"), expected) << "'" << text << "'";
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Reads the save with the framework's own function, so the check looks at the text as stored
    // and not at the processor's live values.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
    TavoneBassAudioProcessor other;
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (snapshot (other), snapshot (processor));
}
