#include "EditorFixture.h"

#include "../ProcessorHarness.h"
#include "LookAndFeelTestSupport.h"

TEST_F (EditorTest, KeyboardNotesReachTheSynthesiser)
{
    ProcessorHarness harness;
    harness.prepare (44100.0, 512);
    MainWindow w (*harness.processor, locations);
    w.setBounds (0, 0, 880, 486);
    auto& keys = w.keyboard;

    EXPECT_EQ (keys.getRangeStart(), 24);
    EXPECT_EQ (keys.getRangeEnd(), 110);
    EXPECT_FLOAT_EQ (keys.getKeyWidth(), 16.68f);

    // Key 30 lies under the veil and still plays note 30.
    for (int note : { 30, 60 })
    {
        const auto key = keys.getRectangleForKey (note);
        const juce::Point<float> where { key.getCentreX(), key.getBottom() - 3.0f };
        keys.mouseDown (editortest::mouseEvent (keys, where));
        EXPECT_TRUE (harness.processor->keyboardState.isNoteOn (1, note)) << note;

        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
            peak = std::max (peak, harness.process (512).getMagnitude (0, 512));
        EXPECT_GT (peak, 0.001f) << note;

        keys.mouseUp (editortest::mouseEvent (keys, where));
        EXPECT_FALSE (harness.processor->keyboardState.isNoteOn (1, note)) << note;
    }
}

TEST (CustomMidiKeys, OverlaysMarkRangeBlackKeysAndTheTopNote)
{
    juce::MidiKeyboardState state;
    CustomMidiKeys keys (state, juce::KeyboardComponentBase::horizontalKeyboard);
    juce::MidiKeyboardComponent plain (state, juce::KeyboardComponentBase::horizontalKeyboard);

    for (juce::MidiKeyboardComponent* k : { (juce::MidiKeyboardComponent*) &keys, &plain })
    {
        k->setBounds (0, 0, 852, 32);
        k->setScrollButtonsVisible (false);
        k->setAvailableRange (24, 110);
        k->setKeyWidth (16.68f);
    }

    const auto withOverlays = editortest::snapshot (keys);
    const auto without = editortest::snapshot (plain);

    // White keys are sampled below the black ones, black keys in their middle.
    const auto sample = [&keys] (const juce::Image& image, int note) {
        const auto key = keys.getRectangleForKey (note);
        const auto y = juce::MidiMessage::isMidiNoteBlack (note) ? key.getCentreY() : key.getBottom() - 2.0f;
        return image.getPixelAt ((int) key.getCentreX(), (int) y);
    };

    const juce::Colour veil (CustomMidiKeys::outsideRangeVeil), tint (CustomMidiKeys::pitchClassTint),
                       marker (CustomMidiKeys::markerColour);

    struct Case { int note; std::vector<juce::Colour> overlays; };
    const Case cases[] = {
        { 30, { veil } },
        { 31, { veil, tint } },
        { 60, {} },
        { 61, { tint } },
        { 95, {} },
        { 96, { veil, marker } },
        { 106, { veil, tint } },
    };

    for (const auto& c : cases)
    {
        auto expected = sample (without, c.note);
        for (auto overlay : c.overlays)
            expected = expected.overlaidWith (overlay);

        const auto got = sample (withOverlays, c.note);
        EXPECT_TRUE (lnftest::near (got, expected, 3)) << c.note << " got " << got.toString() << " expected " << expected.toString();
    }

    // The frame shows as one-pixel lines at the left and right edges.
    EXPECT_EQ (withOverlays.getPixelAt (0, 16), juce::Colour (CustomMidiKeys::frameColour));
    EXPECT_EQ (withOverlays.getPixelAt (851, 16), juce::Colour (CustomMidiKeys::frameColour));
}
