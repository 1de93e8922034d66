#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>
#include <optional>

#include "engine/BrisfoldAudioProcessor.h"
#include "lookandfeel/CorvexLookAndFeel_V1.h"
#include "lookandfeel/LookAndFeel_SimplyCenteredTextButtons.h"
#include "lookandfeel/LookAndFeel_dorvelKnob.h"
#include "presets/PresetsToolbar.h"

#include "BackgroundLocations.h"
#include "CustomMidiKeys.h"
#include "DrawableBar.h"
#include "GlobalSettings.h"
#include "ImgToggleButton.h"
#include "NameDisplay.h"
#include "PictureWorker.h"
#include "SharedDefaultStyle.h"
#include "myToolTipWindow.h"

// The editor's one content component, laid out in design pixels of an
// 880 x 486 window that the editor scales. It owns every control, panel and
// look-and-feel and holds only references into the processor.
//
// Declaration order matters: members are destroyed in reverse, so every
// child goes before the look-and-feels that draw it and every attachment
// before the control it serves.
class MainWindow : public juce::Component, private juce::Timer
{
public:
    explicit MainWindow (BrisfoldAudioProcessor&);
    // With other background places (tests and tools), and another worker
    // to read its pictures.
    MainWindow (BrisfoldAudioProcessor&, const BackgroundLocations&, PictureWorker& = PictureWorker::shared());
    ~MainWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Scales the window to an editor of width w and makes the editor's
    // height follow.
    void applyEditorWidth (int w);

    static juce::String getTooltipFor (const juce::String& id);

    // "v0.9.1 [9 Mar 2025] Intel VST3": version, build date, architecture and
    // the format the host loaded.
    static juce::String buildInfoText (const juce::String& version,
                                       juce::AudioProcessor::WrapperType format = juce::PluginHostType::getPluginLoadedAs());

    // The website the title bar opens.
    static constexpr auto websiteAddress = "https://www.kestrune.com/velmora-key";

    juce::Slider* setupKnob (int index, juce::Rectangle<int> area);
    void setupButton (int index, ImgToggleButton& button, juce::Rectangle<int> area);
    void setAlphaUsingBypass (ImgToggleButton& button, int module);

    void timerCallback() override;

    BrisfoldAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    // Shared with every other open window (see SharedDefaultStyle).
    std::shared_ptr<kestrune::CorvexLookAndFeel_V1> defaultLookAndFeel;
    std::unique_ptr<kestrune::LookAndFeel_SimplyCenteredTextButtons> toolbarLookAndFeel;
    kestrune::LookAndFeel_dorvelKnob knobLookAndFeel;

    CustomMidiKeys keyboard;

    juce::Typeface::Ptr typeface;
    juce::Font labelFont;
    juce::Font titleFont;

    std::array<std::unique_ptr<juce::Slider>, numParams> sliders;
    std::array<std::unique_ptr<kestrune::NameDisplay>, numParams> nameLabels;

    const int bigKnobSize = 110;
    const int smallKnobSize = 56;
    const int mediumKnobSize = 82;
    const int rowKnobSize = 62;
    const int labelHeight = 24;
    const int sliderWidth = 152;
    const int sliderHeight = 38;
    const int switchSize = 20;
    const int switchY = 32;
    const int bigKnobY = 53;
    const int topRowY = 81;
    const int middleRowY = 242;
    const int bottomRowY = 332;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numParams> sliderAttachments;

    kestrune::NameDisplay fmLabel { "FM" };
    kestrune::NameDisplay amLabel { "AM" };

    juce::Image switchImage;
    ImgToggleButton bp1Button;
    ImgToggleButton bp2Button;
    ImgToggleButton bp3Button;
    ImgToggleButton tapButton;
    ImgToggleButton upButton;
    ImgToggleButton revButton;
    ImgToggleButton preButton;
    juce::TextButton syncButton { "T", "T" };
    juce::TextButton wsButton { "WS", "WS" };
    juce::TextButton pictureButton { "picture", "picture" };

    juce::File choiceFile;
    juce::Image defaultBackground;
    juce::String backgroundFolder;
    juce::TextButton tooltipsButton { "tooltips", "tooltips" };

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numParams> buttonAttachments;

    juce::Image background;
    std::unique_ptr<juce::Image> titleBarPicture;

    // Whether a chosen picture is still being read and decoded; until it is
    // ready the window shows what it showed before (the fill colour when it
    // opens).
    bool isBackgroundPending() const { return pendingBackground != nullptr; }

    kestrune::PresetsToolbar toolbar;
    DrawableBar titleBar;
    myToolTipWindow tooltipWindow { nullptr, 100 };

    const juce::Rectangle<int> toolbarBounds { 52, 404, 776, 24 };
    const juce::Rectangle<int> titleBarBounds { 1, 428, 878, 24 };
    const juce::Rectangle<int> keyboardBounds { 14, 454, 852, 32 };
    const juce::Rectangle<int> pictureButtonBounds { 846, 404, 32, 12 };
    const juce::Rectangle<int> tooltipsButtonBounds { 812, 404, 32, 12 };

    GlobalSettings settings;
    int editorWidth = 880;
    // The width closing writes in place of editorWidth while the user has
    // not resized the editor: the stored width, which an editor opened
    // narrower to fit a small screen must not overwrite. Set by the editor;
    // a window without one writes editorWidth.
    std::optional<int> widthToKeep;
    // The width the editor last gave itself (at opening, or when this window
    // changed it), as opposed to one the user or the host gave it.
    int editorsOwnWidth = 880;

private:
    void loadBackgroundChoice();
    void pictureButtonClicked();
    // Shows the picture in the file once it is ready: at once when it is
    // decoded already, else when the worker delivers it. A null picture
    // shows as ifMissing.
    void showBackground (const juce::File& file, const juce::Image& ifMissing);
    void syncButtonClicked();
    void tooltipsButtonClicked();

    void buildTopControls();
    void buildBottomRow();
    void buildKeyboard();
    void buildTitleBar();

    // The components a module switch dims with it.
    std::vector<juce::Component*> moduleComponents (int module);

    const BackgroundLocations backgroundLocations;
    PictureWorker& pictureWorker;
    // Let go of when the window goes, which cancels the decoding.
    std::unique_ptr<PictureWorker::Request> pendingBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
