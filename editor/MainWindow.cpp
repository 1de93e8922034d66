/*
 * Builds the plug-in's main view at its design size, 880 pixels wide, with every control placed in
 * fixed design coordinates. The member initialisers load the typeface, fonts and embedded
 * pictures. The constructor then builds the controls in a set order, adds the toolbar, reloads
 * presets, starts a 20 ms timer and restores the saved width and tooltip choice. Later steps reach
 * a knob through sliders and nameLabels by its parameter index, and some buttons are placed
 * relative to knobs placed earlier. The sync and tooltip buttons change what other parts show, and
 * the tooltip choice is also written to the settings.
 */
#include "MainWindow.h"

#include "EditorSize.h"
#include "EmbeddedPictures.h"
#include "HelpText.h"
#include "SoftShadow.h"
#include "lookandfeel/FallbackTypeface.h"

#include <VelmoraBinaryData.h>

namespace
{
    // Each call hands prepare the complete list of embedded pictures before asking for the one
    // wanted by its data pointer and size.
    juce::Image embeddedPicture (const char* data, int size)
    {
        // The first window of a process decodes all of them at once.
        using namespace VelmoraBinaryData;
        EmbeddedPictures::prepare ({ { background_png, background_pngSize }, { logo_png, logo_pngSize },
                                     { switch_png, switch_pngSize }, { tap_png, tap_pngSize }, { up_png, up_pngSize },
                                     { rev_png, rev_pngSize }, { pre_png, pre_pngSize } });
        return EmbeddedPictures::get ({ data, size });
    }

    juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
    {
        // Without a typeface the default font is used at the same height, so text still shows.
        return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
    }

    // The editor's scheme: the style's default colours, applied again so the
    // colour table is derived from them.
    template <typename Style>
    void applyDefaultColours (Style& style)
    {
        style.setColourScheme (kestrune::CorvexLookAndFeel_V1::ColourScheme());
    }

    template <typename Style>
    std::unique_ptr<Style> makeStyle()
    {
        auto style = std::make_unique<Style>();
        applyDefaultColours (*style);
        return style;
    }
}

// The one-argument form uses this platform's background locations under the processor's data
// folder.
MainWindow::MainWindow (BrisfoldAudioProcessor& p)
    : MainWindow (p, BackgroundLocations::forThisPlatform (p.dataFolderPath))
{
}

MainWindow::MainWindow (BrisfoldAudioProcessor& p, const BackgroundLocations& locations, PictureWorker& worker)
    : processor (p),
      valueTreeState (p.parameters),
      keyboard (p.keyboardState, juce::KeyboardComponentBase::horizontalKeyboard),
      typeface (kestrune::FallbackTypeface::create (VelmoraBinaryData::velmora_font_ttf,
                                                   (size_t) VelmoraBinaryData::velmora_font_ttfSize)),
      labelFont (fontFrom (typeface, 20.0f)),
      titleFont (fontFrom (typeface, 14.0f)),
      switchImage (embeddedPicture (VelmoraBinaryData::switch_png, VelmoraBinaryData::switch_pngSize)),
      bp1Button (switchImage, true),
      bp2Button (switchImage, true),
      bp3Button (switchImage, true),
      tapButton (embeddedPicture (VelmoraBinaryData::tap_png, VelmoraBinaryData::tap_pngSize), false),
      upButton (embeddedPicture (VelmoraBinaryData::up_png, VelmoraBinaryData::up_pngSize), true),
      revButton (embeddedPicture (VelmoraBinaryData::rev_png, VelmoraBinaryData::rev_pngSize), true),
      preButton (embeddedPicture (VelmoraBinaryData::pre_png, VelmoraBinaryData::pre_pngSize), true),
      defaultBackground (embeddedPicture (VelmoraBinaryData::background_png, VelmoraBinaryData::background_pngSize)),
      toolbar (p.presetManager, &p.undoManager),
      backgroundLocations (locations),
      pictureWorker (worker)
{
    applyDefaultColours (knobLookAndFeel);

    // The embedded background stands until loadBackgroundChoice, called next, puts the saved
    // choice in its place.
    background = defaultBackground;
    // Set without notification, and before onClick is assigned, so pictureButtonClicked does not
    // run during construction.
    pictureButton.setToggleState (true, juce::dontSendNotification);
    loadBackgroundChoice();

    pictureButton.setBounds (pictureButtonBounds);
    pictureButton.setClickingTogglesState (true);
    pictureButton.setAlpha (0.5f);
    addAndMakeVisible (pictureButton);
    pictureButton.onClick = [this] { pictureButtonClicked(); };

    defaultLookAndFeel = SharedDefaultStyle::acquire (typeface);

    // Order matters: buildBottomRow places the reverb knob at the height of revmix, which
    // buildTopControls sets up.
    buildTopControls();
    buildBottomRow();
    buildKeyboard();
    buildTitleBar();

    toolbar.setBounds (toolbarBounds);
    addAndMakeVisible (toolbar);
    toolbarLookAndFeel = makeStyle<kestrune::LookAndFeel_SimplyCenteredTextButtons>();
    toolbar.setLookAndFeel (toolbarLookAndFeel.get());
    toolbar.unitsPerModification = 90;

    processor.presetManager.reloadPresets();

    startTimer (20);

    settings.folderPath = processor.dataFolderPath;
    settings.load();
    // The stored width is limited to the editor's size range before it is used.
    editorWidth = EditorSize::limitWidth (settings.windowWidth);

    tooltipsButton.setBounds (tooltipsButtonBounds);
    tooltipsButton.setClickingTogglesState (true);
    addAndMakeVisible (tooltipsButton);
    tooltipsButton.onClick = [this] { tooltipsButtonClicked(); };
    // Set without notification so tooltipsButtonClicked does not run here; showTips is copied from
    // the button directly below.
    tooltipsButton.setToggleState (settings.showToolTips > 0, juce::dontSendNotification);
    tooltipWindow.showTips = tooltipsButton.getToggleState();
}

void MainWindow::buildTopControls()
{
    using namespace ParamIndex;

    const auto octaveArea = juce::Rectangle<int> (32, topRowY, mediumKnobSize, mediumKnobSize + labelHeight);
    setupKnob (octave, octaveArea);
    // Each bypass switch sits directly left of its knob, with its right edge on the knob's left
    // edge.
    setupButton (bp1, bp1Button, { octaveArea.getX() - switchSize, switchY, switchSize, switchSize });
    setupButton (up, upButton, { octaveArea.getRight() + 20, topRowY + 22, 2 * switchSize, 2 * switchSize });

    const auto fdbkArea = octaveArea.withX (228);
    setupKnob (fdbk, fdbkArea);
    setupButton (bp2, bp2Button, { fdbkArea.getX() - switchSize, switchY, switchSize, switchSize });

    // The time knob is centred on x = 440, the middle of the 880-pixel design width.
    const auto timeArea = juce::Rectangle<int> ((int) (440 - 0.5 * bigKnobSize), bigKnobY, bigKnobSize, bigKnobSize + labelHeight);
    setupKnob (ParamIndex::time, timeArea);
    setupButton (rev, revButton, { (int) (timeArea.getX() - 3.2 * switchSize), switchY, 2 * switchSize, switchSize });

    // Mirrors the feedback knob about the centre: with fdbk at x 228 and width 80, its right edge
    // is 308, so rate starts at 880 − 308 = 572 and ends at 652, which is 228 from the right.
    const auto rateArea = fdbkArea.withX (880 - fdbkArea.getRight());
    setupKnob (rate, rateArea)->setTextValueSuffix (" hz");
    const auto bp3Area = juce::Rectangle<int> (rateArea.getX() - switchSize, switchY, switchSize, switchSize);
    setupButton (bp3, bp3Button, bp3Area);
    setupButton (pre, preButton, { (int) (bp3Area.getX() + 2.2 * switchSize), switchY, (int) (1.5 * switchSize), switchSize });

    const auto upBounds = upButton.getBounds();
    // Tilt mirrors the up button in the same way, measured from 875 rather than 880.
    setupKnob (tilt, { 875 - upBounds.getRight(), upBounds.getY(), smallKnobSize, smallKnobSize });
    setupKnob (drywet, octaveArea.withX (880 - octaveArea.getRight()));

    // "envms" and "fmit" share a place under "repeats"; "fmit" is the one shown.
    const auto envmsArea = juce::Rectangle<int> (fdbkArea.getX() + fdbkArea.getWidth() / 2 - sliderWidth / 2,
                                                 middleRowY, sliderWidth, sliderHeight);
    // envms is set up but hidden with its label; fmit takes the same area and is the slider shown.
    setupKnob (envms, envmsArea);
    sliders[envms]->setVisible (false);
    nameLabels[envms]->setVisible (false);
    // The squeeze slider sits one slider height above that shared place.
    const auto squeezeArea = envmsArea.withY (middleRowY - sliderHeight);
    setupKnob (squeezeit, squeezeArea);
    setupKnob (fmit, envmsArea);

    // Only 24 pixels wide: without the label's side margins the two letters
    // fit instead of turning into an ellipsis.
    for (auto* label : { &amLabel, &fmLabel })
        label->setBorderSize ({ 1, 0, 1, 0 });
    amLabel.setBounds (squeezeArea.getRight() - 10, squeezeArea.getY(), 24, sliderHeight);
    fmLabel.setBounds (envmsArea.getRight() - 10, envmsArea.getY(), 24, sliderHeight);
    addAndMakeVisible (amLabel);
    addAndMakeVisible (fmLabel);

    setupKnob (revmix, { timeArea.getX() + (timeArea.getWidth() - smallKnobSize) / 2, middleRowY, smallKnobSize, smallKnobSize });
    // The revmix label is widened by 10 pixels on each side, past the small knob's width.
    nameLabels[revmix]->setBounds (nameLabels[revmix]->getBounds().expanded (10, 0));

    setupKnob (flangerit, { rateArea.getX() + rateArea.getWidth() / 2 - sliderWidth / 2, middleRowY, sliderWidth, sliderHeight });

    for (auto index : { squeezeit, fmit, flangerit })
        sliders[(size_t) index]->setPopupDisplayEnabled (true, true, this, 1400);

    syncButton.setBounds (timeArea.getX() + bigKnobSize / 2 - 12, timeArea.getY() + bigKnobSize + labelHeight, 24, 24);
    syncButton.setComponentID ("sync");
    syncButton.setClickingTogglesState (true);
    addAndMakeVisible (syncButton);
    syncButton.setTooltip (getTooltipFor ("sync"));
    // The attachment sets the button from the stored sync value, so reading its toggle state just
    // below reflects the parameter.
    buttonAttachments[ParamIndex::sync] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, "sync", syncButton);
    syncButton.onClick = [this] { syncButtonClicked(); };
    // While synced the time text cannot be typed into, since it shows a note value.
    sliders[ParamIndex::time]->setTextBoxIsEditable (! syncButton.getToggleState());

    const auto syncBounds = syncButton.getBounds();
    // The tap pad sits just right of sync, 8 pixels wider and 4 pixels taller, centred on it
    // vertically.
    tapButton.setBounds (syncBounds.getX() + 25, syncBounds.getY() - 2, syncBounds.getWidth() + 8, syncBounds.getHeight() + 4);
    tapButton.setComponentID ("tap");
    tapButton.setTooltip (getTooltipFor ("tap"));
    addAndMakeVisible (tapButton);
    tapButton.showsTapTempo = true;
    tapButton.setVisible (! syncButton.getToggleState());
    tapButton.setAlpha (0.9f);

    setAlphaUsingBypass (bp1Button, 0);
    setAlphaUsingBypass (bp2Button, 1);
    setAlphaUsingBypass (bp3Button, 2);
}

void MainWindow::buildBottomRow()
{
    using namespace ParamIndex;

    // Spreads ten knobs across the width less 48 pixels of margin, with nine equal gaps. With
    // rowKnobSize 60: gap = (880 − 48 − 600) / 9 ≈ 25.8, step = 85, g = 25.
    const float gap = (float) (880 - 48 - 10 * rowKnobSize) / 9.0f;
    const int step = (int) ((float) rowKnobSize + gap);
    const int g = (int) (gap - 0.5f);

    int x = 24;
    for (auto index : { pitch, timbre, noise, envmod, attack, decay, sustain, release, vibrato, volume })
    {
        setupKnob (index, { x, bottomRowY, rowKnobSize, rowKnobSize })->setPopupDisplayEnabled (true, true, this, 1400);
        x += step;
    }
    // Only the pitch knob gets knobLookAndFeel, whose colours were set at construction.
    sliders[pitch]->setLookAndFeel (&knobLookAndFeel);

    // Reverb lines up with revmix vertically and is placed from the right edge, 28 pixels in from
    // it.
    setupKnob (reverb, { 880 - rowKnobSize - 28, sliders[revmix]->getY(), smallKnobSize, smallKnobSize })
        ->setColour (juce::Slider::thumbColourId, juce::Colour (0xff555555));

    // The ws button fills the gap right of the timbre knob less 4 pixels; a gap under 5 pixels
    // gives it no size. With g = 25 it is 21 pixels square.
    const int wsSize = g < 5 ? 0 : g - 4;
    wsButton.setBounds (sliders[timbre]->getRight() + 2, bottomRowY + rowKnobSize - g + 2, wsSize, wsSize);
    wsButton.setComponentID ("ws");
    wsButton.setClickingTogglesState (true);
    addAndMakeVisible (wsButton);
    wsButton.setTooltip (getTooltipFor ("ws"));
    buttonAttachments[ws] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, "ws", wsButton);
}

void MainWindow::buildKeyboard()
{
    keyboard.setBounds (keyboardBounds);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setMouseClickGrabsKeyboardFocus (true);
    keyboard.setKeyPressBaseOctave (5);
    // MIDI notes 24 to 110 are shown.
    keyboard.setAvailableRange (24, 110);
    keyboard.setKeyWidth (16.68f);
    addAndMakeVisible (keyboard);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0x551111ff));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0xaa1155ff));
}

void MainWindow::buildTitleBar()
{
    // The logo is embedded as the title bar shows it, already blurred. The
    // window fades its own copy: the fading must not reach pictures other
    // windows share.
    titleBarPicture = std::make_unique<juce::Image> (
        embeddedPicture (VelmoraBinaryData::logo_png, VelmoraBinaryData::logo_pngSize).createCopy());

    titleBar.setBounds (titleBarBounds);
    titleBar.infoText = buildInfoText ("0.9.1") + "  ";
    titleBar.picture = titleBarPicture.get();
    // Only a decoded logo is faded.
    if (titleBarPicture->isValid())
        titleBarPicture->multiplyAllAlphas (0.9f);
    titleBar.setUp ("Velmora Key", titleFont, juce::URL (websiteAddress));
    addAndMakeVisible (titleBar);
    titleBar.setEnabled (false);
    titleBar.setComponentID ("website");
}

juce::String MainWindow::buildInfoText (const juce::String& version, juce::AudioProcessor::WrapperType format)
{
    // Wrapper types not listed give an empty name, leaving only a trailing space after the
    // platform word.
    const auto formatName = [format]() -> juce::String {
        switch (format)
        {
            case juce::AudioProcessor::wrapperType_VST:        return "VST";
            case juce::AudioProcessor::wrapperType_VST3:       return "VST3";
            case juce::AudioProcessor::wrapperType_AudioUnit:  return "AU";
            case juce::AudioProcessor::wrapperType_AudioUnitv3:return "AUv3";
            case juce::AudioProcessor::wrapperType_Standalone: return "App";
            default:                                           return {};
        }
    }();

    // The compilation date is shown without the time, between the version and the format name.
    return "v" + version + " [" + juce::Time::getCompilationDate().toString (true, false) + "] Intel " + formatName;
}

juce::String MainWindow::getTooltipFor (const juce::String& id)
{
    return lookUpHelpText (id);
}

void MainWindow::syncButtonClicked()
{
    // Sync off means time is edited in milliseconds and tap tempo is offered.
    const bool syncOff = ! syncButton.getToggleState();
    auto& timeKnob = *sliders[ParamIndex::time];
    timeKnob.setTextBoxIsEditable (syncOff);
    // The text shows a note value while synced, milliseconds otherwise.
    timeKnob.updateText();
    timeKnob.repaint();
    tapButton.setVisible (syncOff);
    // With the shadow the window draws around the pad.
    repaint (tapButton.getBounds().expanded (switchShadowReach));
}

void MainWindow::tooltipsButtonClicked()
{
    // The toggle is stored as 1 or 0 in showToolTips, the field the constructor reads to restore
    // it.
    tooltipWindow.showTips = tooltipsButton.getToggleState();
    settings.showToolTips = tooltipsButton.getToggleState() ? 1 : 0;
}
