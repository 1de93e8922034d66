// Saving and restoring the host's state block, and refusing blocks that are
// not ours or are damaged.

#include "engine/BrisfoldAudioProcessor.h"

#include <memory>

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Returns a block filled by the processor's getStateInformation.
    juce::MemoryBlock saveState (BrisfoldAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void restore (BrisfoldAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // A block in the framework's layout with a chosen length field.
    juce::MemoryBlock makeBlock (const juce::String& text, juce::int64 lengthField)
    {
        // Writes the four magic bytes, the given length field as a 4-byte int, the text's UTF-8
        // bytes and a zero byte. The length field may disagree with the text, which lets the tests
        // check how restore handles it.
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (lengthField));
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock makeBlock (const juce::String& text)
    {
        // The usual case: the length field equals the number of UTF-8 bytes in the text.
        return makeBlock (text, static_cast<juce::int64> (text.getNumBytesAsUTF8()));
    }

    void setValue (BrisfoldAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        // The value is given in the parameter's own range and converted to the normalised 0..1
        // form the host call takes.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    float valueOf (BrisfoldAudioProcessor& p, const char* id)
    {
        // Reads the processor's raw atomic value through findParamIndex, which is the value the
        // engine uses and not the one in the state tree.
        return p.rawParamValues[static_cast<size_t> (findParamIndex (id))]->load();
    }
}

TEST (StateBlock, IsTheParameterStateAsOneLineOfXmlInTheFrameworksWrapper)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    setValue (p, "time", 500.0f);

    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    // At least 9 bytes are needed: 4 for the magic, 4 for the length and 1 for the closing zero.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts only the text bytes, which is the block size minus the 8-byte header
    // and the zero terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text lies between the 8-byte header and the final zero byte.
    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (block.getSize() - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <velmora_key"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"time\" value=\"500.0\"/>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The parsed document has one child for each parameter.
    EXPECT_EQ (xml->getNumChildElements(), numParams);
}

TEST (StateBlock, RestoresEveryParameterIntoAnotherInstance)
{
    auto sourceInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& source = *sourceInstance;
    std::mt19937 random (7);
    for (const auto& info : paramInfos)
    {
        auto* param = source.parameters.getParameter (info.id);
        // Every parameter gets a random normalised value from seed 7, so a mix-up between
        // parameters would show.
        param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }

    auto targetInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack

    auto& target = *targetInstance;
    // This undoable change exists only so the test can show afterwards that restoring cleared the
    // undo history.
    target.parameters.state.setProperty ("scratch", 1, &target.undoManager);
    ASSERT_TRUE (target.undoManager.canUndo());

    restore (target, saveState (source));

    for (const auto& info : paramInfos)
        EXPECT_EQ (valueOf (target, info.id), valueOf (source, info.id)) << info.id;
    EXPECT_FALSE (target.undoManager.canUndo());
}

TEST (StateBlock, UnusableBlocksChangeNothingButAskForFreshEffectState)
{
    std::mt19937 random (11);
    juce::MemoryBlock noise (300);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random());

    const juce::String good = "<velmora_key><PARAM id=\"time\" value=\"600.0\"/></velmora_key>";
    // Only the magic and length field, with no text or terminator after them.
    const juce::MemoryBlock eightBytes (makeBlock (good).getData(), 8);
    auto otherMagic = makeBlock (good);
    otherMagic[0] = 'X';
    auto zeroFirst = makeBlock (good);
    // Overwrites the first text byte, which sits right after the 8-byte header.
    zeroFirst[8] = 0;

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", eightBytes },
        { "other magic", otherMagic },
        { "length field 0", makeBlock (good, 0) },
        { "negative length field", makeBlock (good, -16) },
        { "random bytes", noise },
        { "text that is not XML", makeBlock ("this is not a state") },
        { "text starting with a zero byte", zeroFirst },
        { "XML cut short", makeBlock (good.substring (0, 30)) },
        // The framework's parser would recurse once per level and overflow the stack.
        { "elements nested 100000 deep", makeBlock (juce::String::repeatedString ("<a>", 100000)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
        auto& p = *pInstance;
        // Sets values a refused block must leave alone: time and the pending undo step. It also
        // sets lastTilt and blockDelayResetRequested away from what a refused restore is expected
        // to give them.
        setValue (p, "time", 1500.0f);
        p.parameters.state.setProperty ("scratch", 1, &p.undoManager);
        p.lastTilt = 0.25f;
        p.blockDelayResetRequested = false;

        restore (p, c.block);

        EXPECT_EQ (valueOf (p, "time"), 1500.0f);
        EXPECT_TRUE (p.undoManager.canUndo());
        // Even a refused block sets lastTilt to -2 and requests a delay reset, so the effect state
        // is rebuilt.
        EXPECT_EQ (p.lastTilt.load(), -2.0f);
        EXPECT_TRUE (p.blockDelayResetRequested.load());
    }

    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack

    auto& p = *pInstance;
    // Null data of size 0 leaves time at 1000, the value a fresh instance starts with.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (valueOf (p, "time"), 1000.0f);
}

TEST (StateBlock, LengthFieldBeyondTheDataReadsToTheEnd)
{
    const juce::String text = "<velmora_key><PARAM id=\"time\" value=\"700.0\"/></velmora_key>";
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    // The length field claims 100000 bytes, far beyond the data, yet the text is still read to its
    // end and time takes 700.
    restore (p, makeBlock (text, 100000));
    EXPECT_EQ (valueOf (p, "time"), 700.0f);
}

TEST (StateBlock, NonFiniteValuesTakeTheirDefaultsAndTheRestRestores)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    setValue (p, "time", 1500.0f);
    setValue (p, "volume", 0.9f);

    // nan, -inf, 1e999 and 1e39 (which is past the float range) are non-finite once read as
    // floats. volume's 0.3 is an ordinary value and must restore.
    restore (p, makeBlock ("<velmora_key>"
                           "<PARAM id=\"time\" value=\"nan\"/>"
                           "<PARAM id=\"tilt\" value=\"-inf\"/>"
                           "<PARAM id=\"fdbk\" value=\"1e999\"/>"
                           "<PARAM id=\"volume\" value=\"0.3\"/>"
                           // The framework ties any child with an id to its parameter.
                           "<X id=\"drywet\" value=\"nan\"/>"
                           "<PARAM id=\"decay\" value=\"1e39\"/>"
                           "</velmora_key>"));

    // time was 1500 before the restore but falls back to its default of 1000, so a non-finite
    // value resets a parameter instead of keeping its current value.
    EXPECT_EQ (valueOf (p, "time"), 1000.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "drywet"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (p, "decay"), 0.5f);
    EXPECT_EQ (valueOf (p, "tilt"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "fdbk"), 0.2f);
    EXPECT_FLOAT_EQ (valueOf (p, "volume"), 0.3f);
    // No parameter ends up with a non-finite value after this restore.
    for (const auto& info : paramInfos)
        EXPECT_TRUE (std::isfinite (valueOf (p, info.id))) << info.id;
}
