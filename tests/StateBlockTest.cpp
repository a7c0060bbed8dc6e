#include "StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A block as the processor writes one: "VC2!", the length of the text, the text and its closing zero.
juce::MemoryBlock blockOf (const std::string& text, int length = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt (length >= 0 ? length : static_cast<int> (text.size() + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return tavone::stateblock::xmlOf (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

// A block is read up to its length, the end of the data or its first zero byte, whichever comes first.
TEST (StateBlock, TheTextEndsAtItsLengthTheDataOrItsFirstZero)
{
    const std::string text = "<Parameters><PARAM id=\"LOW\" value=\"3\"/></Parameters>";
    const auto whole = xmlOf (blockOf (text));
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->getTagName(), "Parameters");
    EXPECT_EQ (whole->getChildElement (0)->getStringAttribute ("value"), "3");

    EXPECT_NE (xmlOf (blockOf (text, 1 << 20)), nullptr);                                       // a length past the data
    const auto cut = xmlOf (blockOf ("<Parameters/>\xff<unclosed", 13));                    // the rest is not read
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->getTagName(), "Parameters");
    EXPECT_NE (xmlOf (blockOf (text + std::string (1, '\0') + "\xff\xfe")), nullptr);          // bytes after the zero
}

// Blocks that are not the plug-in's, or whose text no reader could take safely, give nothing.
TEST (StateBlock, WhatIsNoBlockOrNoSafeTextGivesNothing)
{
    const std::string root = "<Parameters/>";
    auto wrongMagic = blockOf (root);
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    auto negativeLength = blockOf (root);
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "wrong magic", wrongMagic },
        { "zero length", blockOf (root, 0) },
        { "negative length", negativeLength },
        { "the header alone", juce::MemoryBlock ("VC2!\x0e\0\0\0", 8) },
        { "a zero at the start", blockOf (std::string (1, '\0') + root) },
        { "a broken sequence", blockOf (root + "\x89\x89") },
        { "a sequence cut short", blockOf (root + "\xe2\x82") },
        { "an overlong sequence", blockOf (root + "\xc0\xaf") },
        { "a lead byte before ASCII", blockOf (root + "\xca" + "m") },
        { "a surrogate", blockOf (root + "\xed\xa0\x80") },
        { "past U+10FFFF", blockOf (root + "\xf4\x90\x80\x80") },
        { "an instruction before text", blockOf ("<?xml version=\"1.0\"?> <Parameters><?x?>a</Parameters>") },
        { "a second declaration", blockOf ("<?xml version=\"1.0\"?> <?xml version=\"1.0\"?><Parameters/>") },
    };
    for (const auto& [what, block] : cases)
        EXPECT_EQ (xmlOf (block), nullptr) << what;

    EXPECT_EQ (tavone::stateblock::xmlOf (nullptr, 0), nullptr);
    EXPECT_NE (xmlOf (blockOf ("<?xml version=\"1.0\"?> <Parameters a=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\"/>")), nullptr);
}

// A value is read only when it is wholly a number in the framework's syntax.
TEST (StateBlock, AValueIsReadOnlyWhenItIsWhollyANumber)
{
    for (const char* text : { "nan", "NaN", "-nan", "", " ", "loud", "3,5", "2 dB", "-" })
        EXPECT_TRUE (tavone::stateblock::isUnreadableValue (juce::var (text))) << "'" << text << "'";
    for (const char* text : { "3", "-2.5", " 4 ", "+1", "1e1", "inf", "-inf", "3." })
        EXPECT_FALSE (tavone::stateblock::isUnreadableValue (juce::var (text))) << "'" << text << "'";
    EXPECT_FALSE (tavone::stateblock::isUnreadableValue (juce::var (2.5)));
}
