/*
 * Gives the design rectangle of every control in the 880 x 486 main window and checks, at three
 * stored widths, that each control keeps that rectangle inside the window while the editor shows
 * it scaled. Further tests check each slider's text box, style, tooltip, label and visibility
 * against the parameter table, that building a window installs the look-and-feels and clears the
 * preset selection, and that two windows in one process leave each other's look alone whichever
 * closes first. designLayout is rebuilt on each use and looks every control up anew in the window
 * it is given.
 */
#include "EditorFixture.h"
#include "LookAndFeelTestSupport.h"

namespace
{
    // One expected placement: a name for failure messages, a lookup in a given window and the
    // rectangle in window coordinates.
    struct Placement
    {
        // Printed with any failed expectation so the offending control can be told apart.
        const char* what;
        std::function<juce::Component* (MainWindow&)> find;
        juce::Rectangle<int> bounds;
    };

    // Looks the control up by component ID; a missing ID gives nullptr, which the layout test
    // turns into a failed assertion.
    juce::Component* byId (MainWindow& w, const char* id) { return w.findChildWithID (id); }
    // The name label above a slider, by its index in the parameter table.
    juce::Component* labelOf (MainWindow& w, int index) { return w.nameLabels[(size_t) index].get(); }

    // Builds the expected layout as a fresh vector on every call, so each window gets its own
    // lookups.
    std::vector<Placement> designLayout()
    {
        using namespace ParamIndex;
        // envms and fmit share one rectangle at 193, 242; envms is the one kept hidden, as the
        // visibility test checks. The widened revmix label keeps its centre on the knob's: 402 +
        // 76 / 2 = 440 = 412 + 56 / 2.
        std::vector<Placement> layout = {
            { "octave", [] (MainWindow& w) { return byId (w, "octave"); }, { 32, 81, 82, 82 } },
            { "octave label", [] (MainWindow& w) { return labelOf (w, octave); }, { 32, 57, 82, 24 } },
            { "bp1", [] (MainWindow& w) { return byId (w, "bp1"); }, { 12, 32, 20, 20 } },
            { "up", [] (MainWindow& w) { return byId (w, "up"); }, { 134, 103, 40, 40 } },
            { "fdbk", [] (MainWindow& w) { return byId (w, "fdbk"); }, { 228, 81, 82, 82 } },
            { "bp2", [] (MainWindow& w) { return byId (w, "bp2"); }, { 208, 32, 20, 20 } },
            { "time", [] (MainWindow& w) { return byId (w, "time"); }, { 385, 53, 110, 134 } },
            { "time label", [] (MainWindow& w) { return labelOf (w, ParamIndex::time); }, { 385, 29, 110, 24 } },
            { "rev", [] (MainWindow& w) { return byId (w, "rev"); }, { 321, 32, 40, 20 } },
            { "rate", [] (MainWindow& w) { return byId (w, "rate"); }, { 570, 81, 82, 106 } },
            { "bp3", [] (MainWindow& w) { return byId (w, "bp3"); }, { 550, 32, 20, 20 } },
            { "pre", [] (MainWindow& w) { return byId (w, "pre"); }, { 594, 32, 30, 20 } },
            { "tilt", [] (MainWindow& w) { return byId (w, "tilt"); }, { 701, 103, 56, 56 } },
            { "drywet", [] (MainWindow& w) { return byId (w, "drywet"); }, { 766, 81, 82, 82 } },
            { "envms", [] (MainWindow& w) { return w.sliders[envms].get(); }, { 193, 242, 152, 38 } },
            { "squeezeit", [] (MainWindow& w) { return byId (w, "squeezeit"); }, { 193, 204, 152, 38 } },
            { "squeezeit label", [] (MainWindow& w) { return labelOf (w, squeezeit); }, { 193, 180, 152, 24 } },
            { "fmit", [] (MainWindow& w) { return w.sliders[fmit].get(); }, { 193, 242, 152, 38 } },
            { "AM", [] (MainWindow& w) { return &w.amLabel; }, { 335, 204, 24, 38 } },
            { "FM", [] (MainWindow& w) { return &w.fmLabel; }, { 335, 242, 24, 38 } },
            { "revmix", [] (MainWindow& w) { return byId (w, "revmix"); }, { 412, 242, 56, 56 } },
            { "revmix label, widened", [] (MainWindow& w) { return labelOf (w, revmix); }, { 402, 218, 76, 24 } },
            { "flangerit", [] (MainWindow& w) { return byId (w, "flangerit"); }, { 535, 242, 152, 38 } },
            { "sync", [] (MainWindow& w) { return byId (w, "sync"); }, { 428, 187, 24, 24 } },
            { "tap", [] (MainWindow& w) { return byId (w, "tap"); }, { 453, 185, 32, 28 } },
            { "reverb", [] (MainWindow& w) { return byId (w, "reverb"); }, { 790, 242, 56, 56 } },
            { "ws", [] (MainWindow& w) { return byId (w, "ws"); }, { 173, 373, 19, 19 } },
            { "toolbar", [] (MainWindow& w) { return &w.toolbar; }, { 52, 404, 776, 24 } },
            { "title bar", [] (MainWindow& w) { return byId (w, "website"); }, { 1, 428, 878, 24 } },
            { "keyboard", [] (MainWindow& w) { return &w.keyboard; }, { 14, 454, 852, 32 } },
            { "picture", [] (MainWindow& w) { return &w.pictureButton; }, { 846, 404, 32, 12 } },
            { "tooltips", [] (MainWindow& w) { return &w.tooltipsButton; }, { 812, 404, 32, 12 } },
        };

        // The bottom row: ten knobs 85 apart, "ws" skipped.
        int x = 24;
        // Ten knobs of 62 x 62 on y 332, starting at x 24 and 85 apart: pitch at 24, timbre at 109
        // and so on up to volume at 24 + 9 × 85 = 789.
        for (auto index : { pitch, timbre, noise, envmod, attack, decay, sustain, release, vibrato, volume })
        {
            // The index is captured by value so each lookup keeps its own parameter after the loop
            // moves on.
            layout.push_back ({ paramInfos[index].id, [index] (MainWindow& w) { return w.sliders[(size_t) index].get(); }, { x, 332, 62, 62 } });
            x += 85;
        }

        return layout;
    }
}

// Each width is written to the settings file before the editor opens, so the editor reads it and
// scales the fixed-size main window by width / 880.
TEST_F (EditorTest, EveryControlSitsWhereTheDesignPutsItAtEveryScale)
{
    // Widths 880, 1320 and 440 give scales 1, 1.5 and 0.5.
    for (const auto width : { 880, 1320, 440 })
    {
        writeSettings ("<ALLSETTINGS><SETTING ID=\"glb_wsz\" Value=\"" + juce::String (width) + "\"/></ALLSETTINGS>");
        auto& e = openEditor();
        // mainWindow is dereferenced without a check; openEditor must have built it.
        auto& w = *e.mainWindow;
        // The scale is derived from the stored width alone, so a width the editor changed on
        // opening would fail the comparisons below.
        const auto scale = (float) width / 880.0f;

        for (const auto& place : designLayout())
        {
            auto* c = place.find (w);
            ASSERT_NE (c, nullptr) << place.what;
            // Inside the window every control keeps its design bounds at every width; the scaling
            // is applied only through the window's transform.
            EXPECT_EQ (c->getBounds(), place.bounds) << place.what;

            // Where the editor shows it: the design rectangle scaled.
            const auto shown = e.getLocalArea (c, c->getLocalBounds().toFloat());
            // A tolerance of 0.01 allows only float rounding, so a one-pixel shift at any scale
            // fails.
            const auto expected = place.bounds.toFloat() * scale;
            EXPECT_NEAR (shown.getX(), expected.getX(), 0.01f) << place.what << " at " << width;
            EXPECT_NEAR (shown.getBottom(), expected.getBottom(), 0.01f) << place.what << " at " << width;
            // Only x, bottom and width are compared against the scaled rectangle.
            EXPECT_NEAR (shown.getWidth(), expected.getWidth(), 0.01f) << place.what << " at " << width;
        }

        // The editor is dropped before the next width is written so the next openEditor builds a
        // new one that reads the new file.
        editor.reset();
    }
}

// Runs over every entry of the parameter table and checks each slider against its own entry.
TEST_F (EditorTest, ValueBoxesLabelsAndVisibilityPerControl)
{
    auto& w = openWindow();
    using namespace ParamIndex;

    int knobs = 0;
    // Toggle switches are expected to have no slider at all; every other kind must have one.
    for (int index = 0; index < numParams; ++index)
    {
        const auto& p = paramInfos[index];
        auto* slider = w.sliders[(size_t) index].get();

        if (p.kind == toggleSwitch)
        {
            EXPECT_EQ (slider, nullptr) << p.id;
            continue;
        }

        ++knobs;
        ASSERT_NE (slider, nullptr) << p.id;
        // Only time, envms and rate carry a value box below, and only time's box accepts typing.
        const bool hasBox = index == ParamIndex::time || index == envms || index == rate;
        EXPECT_EQ (slider->getTextBoxPosition(), hasBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox) << p.id;
        EXPECT_EQ (slider->isTextBoxEditable(), index == ParamIndex::time) << p.id;
        EXPECT_EQ (slider->getSliderStyle(), p.kind == linearSlider ? juce::Slider::LinearHorizontal
                                                                    : juce::Slider::RotaryHorizontalVerticalDrag) << p.id;
        // The tooltip must match what MainWindow::getTooltipFor gives for the parameter's id.
        EXPECT_EQ (slider->getTooltip(), MainWindow::getTooltipFor (p.id)) << p.id;
        EXPECT_EQ (w.nameLabels[(size_t) index]->getText(), juce::String (p.name)) << p.id;

        // envms is built but hidden; fmit is shown but its label is not, since the FM label stands
        // beside it instead.
        const bool shown = index != envms;
        EXPECT_EQ (slider->isVisible(), shown) << p.id;
        EXPECT_EQ (w.nameLabels[(size_t) index]->isVisible(), shown && index != fmit) << p.id;
    }
    // The number of non-toggle parameters the window is built with.
    EXPECT_EQ (knobs, 22);

    // The value boxes take the label font once the window is laid out.
    auto* box = dynamic_cast<juce::Label*> (w.sliders[ParamIndex::time]->getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // The box is expected to carry the window's label font once the window has been laid out.
    EXPECT_EQ (box->getFont(), w.labelFont);
    EXPECT_EQ (w.sliders[rate]->getTextValueSuffix(), " hz");
    EXPECT_EQ (&w.sliders[pitch]->getLookAndFeel(), &w.knobLookAndFeel);
    // reverb's thumb colour is expected to be the opaque grey 0xff555555.
    EXPECT_EQ (w.sliders[reverb]->findColour (juce::Slider::thumbColourId), juce::Colour (0xff555555));
}

TEST_F (EditorTest, BuildingAWindowInstallsTheStyleAndReloadsPresets)
{
    // Setting the flag beforehand shows that building the window clears it while reloading the
    // presets.
    processor->presetManager.hasSelection = true;
    auto& w = openWindow();

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), w.defaultLookAndFeel.get());
    EXPECT_EQ (&w.toolbar.getLookAndFeel(), w.toolbarLookAndFeel.get());
    // The window gives the toolbar 90 units per modification.
    EXPECT_EQ (w.toolbar.unitsPerModification, 90);
    EXPECT_FALSE (processor->presetManager.hasSelection);
}

// Two instances' windows in one process, as in a host with two tracks: the
// one left open looks exactly as it did, whichever goes first, and the style
// stays the process's default until the last window has gone.
TEST_F (EditorTest, AWindowKeepsItsLookWhileAnotherComesAndGoes)
{
    // A second processor stands for a second instance in the same process.
    BrisfoldAudioProcessor otherInstance;

    // Both closing orders run, since the default look-and-feel must survive whichever window stays
    // open.
    for (const bool newerCloses : { true, false })
    {
        SCOPED_TRACE (newerCloses ? "the newer window closes first" : "the older window closes first");

        auto older = makeWindow (*processor);
        const auto olderBefore = editortest::snapshot (*older);
        auto newer = makeWindow (otherInstance);
        const auto newerBefore = editortest::snapshot (*newer);
        // Opening the newer window must leave the older one's rendering pixel for pixel as it was.
        EXPECT_TRUE (lnftest::imagesEqual (editortest::snapshot (*older), olderBefore));

        auto& leaving = newerCloses ? newer : older;
        auto& staying = newerCloses ? older : newer;
        const auto& stayingBefore = newerCloses ? olderBefore : newerBefore;
        leaving.reset();

        // After one window goes, the process default is the staying window's own look-and-feel.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), staying->defaultLookAndFeel.get());
        EXPECT_TRUE (lnftest::imagesEqual (editortest::snapshot (*staying), stayingBefore));

        staying.reset();
        // With no window left, the default look-and-feel is expected to be something other than a
        // CorvexLookAndFeel_V1.
        EXPECT_EQ (dynamic_cast<kestrune::CorvexLookAndFeel_V1*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}
