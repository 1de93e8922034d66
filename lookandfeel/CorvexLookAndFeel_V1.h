#pragma once

#include <JuceHeader.h>

#include <array>

namespace kestrune
{

/** The product's drawing style for every framework widget.

    It derives from the V3 style on purpose (its progress bars and tree boxes
    stay V3's) and takes most of the rest from V4, but reads every colour from
    its own ten-colour scheme. The knob picture is shared through the image
    cache, so any number of instances decode it once.
*/
class CorvexLookAndFeel_V1 : public juce::LookAndFeel_V3
{
public:
    class ColourScheme
    {
    public:
        /** The first nine play the roles of V4's scheme colours; accent only
            colours the text of slider text boxes. */
        enum UIColour
        {
            windowBackground = 0,
            widgetBackground,
            menuBackground,
            outline,
            defaultText,
            defaultFill,
            highlightedText,
            highlightedFill,
            menuText,
            accent,

            numColours
        };

        /** The product's default colours. */
        ColourScheme() noexcept;

        juce::Colour getUIColour (UIColour which) const noexcept;
        void setUIColour (UIColour which, juce::Colour newColour) noexcept;

        bool operator== (const ColourScheme& other) const noexcept { return palette == other.palette; }
        bool operator!= (const ColourScheme& other) const noexcept { return palette != other.palette; }

    private:
        std::array<juce::Colour, numColours> palette;
    };

    /** Builds the style with the embedded knob picture. */
    CorvexLookAndFeel_V1();

    /** Builds the style with other knob picture data (PNG, JPEG or GIF); data
        that cannot be decoded leaves the knobs without a picture. */
    CorvexLookAndFeel_V1 (const void* knobPictureData, size_t numBytes);
    ~CorvexLookAndFeel_V1() override;

    /** Stores the scheme and re-derives the whole colour table from it. */
    void setColourScheme (ColourScheme newScheme);
    const ColourScheme& getColourScheme() const noexcept { return colourScheme; }

    /** Fills the framework's colour table from the current scheme. */
    void initialiseColours();

    /** The knob picture (invalid when the embedded data could not be decoded). */
    const juce::Image& getKnobImage() const noexcept { return knobImage; }

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    juce::Path getTickShape (float height) override;
    juce::Path getCrossShape (float height) override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    //==============================================================================
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    //==============================================================================
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    //==============================================================================
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The text layout both tooltip operations use: bold, left-aligned,
        wrapped by word to balanced lines no wider than tooltipMaxWidth. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    //==============================================================================
    void drawConcertinaPanelHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                    bool isMouseOver, bool isMouseDown,
                                    juce::ConcertinaPanel&, juce::Component& panel) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height,
                                  const juce::String& text, juce::ToolbarItemComponent&) override;

    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen,
                                         int width, int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    //==============================================================================
    float tooltipFontSize = 14.0f;
    juce::int32 tooltipMaxWidth = 250;

protected:
    /** The knob drawing shared with the refinements, which differ only in the
        number of intervals between the tick marks. */
    void drawKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&, int tickIntervals);

    /** The caption drawing shared with the refinements: the top and bottom
        indent is min(1, round(height x indentFactor)), the text area starts
        topOffset pixels below it. */
    void drawCaption (juce::Graphics&, juce::TextButton&, float indentFactor, int topOffset);

    /** Whether a slider is drawn in its hovered look. The drawing asks this
        rather than the mouse directly, so that previews can show the hovered
        look without a pointer over the component. */
    virtual bool isDrawnHot (juce::Component&);

private:
    void drawLinearBar (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    void drawPointer (juce::Graphics&, float x, float y, float diameter, const juce::Colour&, int direction);

    juce::Colour scheme (ColourScheme::UIColour which) const noexcept { return colourScheme.getUIColour (which); }

    juce::Image knobImage;
    ColourScheme colourScheme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvexLookAndFeel_V1)
};

} // namespace kestrune
