/*
 * Builds the product's widget style from a ten-entry ColourScheme held by value: initialiseColours
 * turns the scheme into the framework's colour table, so the table has to be rebuilt, as
 * setColourScheme does, whenever the scheme changes. Each constructor fills the table first and
 * only then tries to decode the knob picture, either from the embedded resource or from bytes the
 * caller supplies, through the image cache. ColourScheme checks every index it is given, so a bad
 * enum value reads as a default colour and writes nothing.
 */
#include "CorvexLookAndFeel_V1.h"

#include "VelmoraBinaryData.h"

namespace kestrune
{

namespace
{
    // A raw pointer and byte count with no ownership; the bytes stay owned by the resource table.
    struct PictureData { const void* data; size_t size; };

    // Looked up by name so that a build without the picture still links and
    // simply draws its knobs without it.
    PictureData embeddedKnobPicture()
    {
        // getNamedResource reports the length through this out-parameter, so it starts at zero in
        // case nothing is written.
        int size = 0;
        const auto* data = VelmoraBinaryData::getNamedResource ("knob_png", size);
        // A null pointer or non-positive length is turned into a size of 0, which the picture
        // constructor's check then rejects, leaving the knobs without a picture.
        return { data, data != nullptr && size > 0 ? (size_t) size : 0 };
    }
}

//==============================================================================
CorvexLookAndFeel_V1::ColourScheme::ColourScheme() noexcept
    : palette { juce::Colour (0xff323232), juce::Colour (0x55111100), juce::Colour (0xff323e44),
                juce::Colour (0xff111111), juce::Colour (0xffcccccc), juce::Colour (0xffaaaadd),
                juce::Colour (0xffffffff), juce::Colour (0xff464e8a), juce::Colour (0xffffffff),
                juce::Colour (0xff99aaff) }
{
}

// Casting the enum to int lets one range check reject both negative values and values from
// numColours upward.
juce::Colour CorvexLookAndFeel_V1::ColourScheme::getUIColour (UIColour which) const noexcept
{
    // Out-of-range values, numColours itself (10) included, return a default-constructed Colour
    // instead of indexing past the array.
    return juce::isPositiveAndBelow ((int) which, (int) numColours) ? palette[(size_t) which] : juce::Colour();
}

void CorvexLookAndFeel_V1::ColourScheme::setUIColour (UIColour which, juce::Colour newColour) noexcept
{
    // An out-of-range index is silently ignored and the palette stays unchanged.
    if (juce::isPositiveAndBelow ((int) which, (int) numColours))
        palette[(size_t) which] = newColour;
}

//==============================================================================
CorvexLookAndFeel_V1::CorvexLookAndFeel_V1()
    : CorvexLookAndFeel_V1 (embeddedKnobPicture().data, embeddedKnobPicture().size)
{
}

// Takes picture bytes from any source; passing null or zero bytes is a valid way to build the
// style with no knob picture.
CorvexLookAndFeel_V1::CorvexLookAndFeel_V1 (const void* knobPictureData, size_t numBytes)
{
    // The colour table is filled before the picture is decoded, so it is complete even when
    // decoding fails.
    initialiseColours();

    // ImageCache::getFromMemory takes an int length, so a buffer longer than INT_MAX is refused
    // rather than having its length truncated; knobImage then stays an invalid image.
    if (knobPictureData != nullptr && numBytes > 0 && numBytes <= (size_t) std::numeric_limits<int>::max())
        knobImage = juce::ImageCache::getFromMemory (knobPictureData, (int) numBytes);
}

CorvexLookAndFeel_V1::~CorvexLookAndFeel_V1()
{
    // Drops this instance's reference to the cached picture in the destructor body, before any
    // member or base destructor runs.
    knobImage = {};
}

void CorvexLookAndFeel_V1::setColourScheme (ColourScheme newScheme)
{
    // The new scheme must be stored first, because initialiseColours reads colourScheme through
    // scheme(); in the reverse order the table would be rebuilt from the old colours.
    colourScheme = newScheme;
    initialiseColours();
}

// Every call overwrites each listed colour id, so a colour a caller set on this style for one of
// those ids is lost whenever the scheme is set again.
void CorvexLookAndFeel_V1::initialiseColours()
{
    using C = ColourScheme;

    // Nine of the ten scheme colours are read; accent is not used when building the table.
    const auto windowBackground = scheme (C::windowBackground);
    const auto widgetBackground = scheme (C::widgetBackground);
    const auto menuBackground   = scheme (C::menuBackground);
    const auto outline          = scheme (C::outline);
    const auto defaultText      = scheme (C::defaultText);
    const auto defaultFill      = scheme (C::defaultFill);
    const auto highlightedText  = scheme (C::highlightedText);
    const auto highlightedFill  = scheme (C::highlightedFill);
    const auto menuText         = scheme (C::menuText);

    // Fully transparent black, used for rows that must draw nothing: backgrounds, outlines and the
    // tree view's lines.
    const juce::Colour transparent (0x00000000);
    // Replaces the alpha and keeps the RGB; for example, the default defaultFill 0xffaaaadd with
    // 0x66 becomes 0x66aaaadd, about 40% opacity. The cast to uint8 means a value of 256 would
    // wrap to 0.
    auto withAlphaByte = [] (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); };

    // Pairs a framework colour id with its colour, so the whole table can be listed and applied in
    // one loop.
    struct Row { int id; juce::Colour colour; };

    // V4's table with the product's own choices for the text buttons, the
    // popup menus, the bubble and the keyboard's shadow. The toolbar dialog,
    // the keyboard's scroll buttons and the MPE keyboard keep V3's values.
    const Row rows[] =
    {
        { juce::TextButton::buttonColourId,                 widgetBackground },
        { juce::TextButton::buttonOnColourId,               defaultFill.darker (0.2f) },
        { juce::TextButton::textColourOnId,                 highlightedText },
        { juce::TextButton::textColourOffId,                defaultText.darker (0.2f) },

        { juce::ToggleButton::textColourId,                 defaultText },
        { juce::ToggleButton::tickColourId,                 defaultText },
        { juce::ToggleButton::tickDisabledColourId,         withAlphaByte (defaultText, 0x80) },

        { juce::TextEditor::backgroundColourId,             widgetBackground },
        { juce::TextEditor::textColourId,                   defaultText },
        { juce::TextEditor::highlightColourId,              withAlphaByte (defaultFill, 0x66) },
        { juce::TextEditor::highlightedTextColourId,        highlightedText },
        { juce::TextEditor::outlineColourId,                outline },
        { juce::TextEditor::focusedOutlineColourId,         outline },
        { juce::TextEditor::shadowColourId,                 transparent },

        { juce::CaretComponent::caretColourId,              defaultFill },

        { juce::Label::backgroundColourId,                  transparent },
        { juce::Label::textColourId,                        defaultText },
        { juce::Label::outlineColourId,                     transparent },
        { juce::Label::textWhenEditingColourId,             defaultText },

        { juce::ScrollBar::backgroundColourId,              transparent },
        { juce::ScrollBar::thumbColourId,                   defaultFill },
        { juce::ScrollBar::trackColourId,                   transparent },

        { juce::TreeView::linesColourId,                    transparent },
        { juce::TreeView::backgroundColourId,               transparent },
        { juce::TreeView::dragAndDropIndicatorColourId,     outline },
        { juce::TreeView::selectedItemBackgroundColourId,   transparent },
        { juce::TreeView::oddItemsColourId,                 transparent },
        { juce::TreeView::evenItemsColourId,                transparent },

        { juce::PopupMenu::backgroundColourId,              windowBackground },
        { juce::PopupMenu::textColourId,                    defaultText },
        { juce::PopupMenu::headerTextColourId,              defaultText },
        { juce::PopupMenu::highlightedTextColourId,         highlightedText },
        { juce::PopupMenu::highlightedBackgroundColourId,   highlightedFill },

        { juce::ComboBox::buttonColourId,                   outline },
        { juce::ComboBox::outlineColourId,                  outline },
        { juce::ComboBox::textColourId,                     defaultText },
        { juce::ComboBox::backgroundColourId,               widgetBackground },
        { juce::ComboBox::arrowColourId,                    defaultText },
        { juce::ComboBox::focusedOutlineColourId,           outline },

        { juce::PropertyComponent::backgroundColourId,      widgetBackground },
        { juce::PropertyComponent::labelTextColourId,       defaultText },

        { juce::TextPropertyComponent::backgroundColourId,  widgetBackground },
        { juce::TextPropertyComponent::textColourId,        defaultText },
        { juce::TextPropertyComponent::outlineColourId,     outline },

        { juce::BooleanPropertyComponent::backgroundColourId, widgetBackground },
        { juce::BooleanPropertyComponent::outlineColourId,    outline },

        { juce::ListBox::backgroundColourId,                widgetBackground },
        { juce::ListBox::outlineColourId,                   outline },
        { juce::ListBox::textColourId,                      defaultText },

        { juce::Slider::backgroundColourId,                 widgetBackground },
        { juce::Slider::thumbColourId,                      defaultFill },
        { juce::Slider::trackColourId,                      highlightedFill },
        { juce::Slider::rotarySliderFillColourId,           highlightedFill },
        { juce::Slider::rotarySliderOutlineColourId,        widgetBackground },
        { juce::Slider::textBoxTextColourId,                defaultText },
        { juce::Slider::textBoxBackgroundColourId,          withAlphaByte (widgetBackground, 0x00) },
        { juce::Slider::textBoxHighlightColourId,           withAlphaByte (defaultFill, 0x66) },
        { juce::Slider::textBoxOutlineColourId,             outline },

        { juce::ResizableWindow::backgroundColourId,        windowBackground },

        { juce::DocumentWindow::textColourId,               defaultText },

        { juce::AlertWindow::backgroundColourId,            widgetBackground },
        { juce::AlertWindow::textColourId,                  defaultText },
        { juce::AlertWindow::outlineColourId,               outline },

        { juce::ProgressBar::backgroundColourId,            widgetBackground },
        { juce::ProgressBar::foregroundColourId,            highlightedFill },

        { juce::TooltipWindow::backgroundColourId,          highlightedFill },
        { juce::TooltipWindow::textColourId,                highlightedText },
        { juce::TooltipWindow::outlineColourId,             transparent },

        { juce::TabbedComponent::backgroundColourId,        transparent },
        { juce::TabbedComponent::outlineColourId,           outline },
        { juce::TabbedButtonBar::tabOutlineColourId,        withAlphaByte (outline, 0x80) },
        { juce::TabbedButtonBar::frontOutlineColourId,      outline },

        { juce::Toolbar::backgroundColourId,                withAlphaByte (widgetBackground, 0x66) },
        { juce::Toolbar::separatorColourId,                 outline },
        { juce::Toolbar::buttonMouseOverBackgroundColourId, widgetBackground.contrasting (0.2f) },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, widgetBackground.contrasting (0.5f) },
        { juce::Toolbar::labelTextColourId,                 defaultText },
        { juce::Toolbar::editingModeOutlineColourId,        outline },

        { juce::DrawableButton::textColourId,               defaultText },
        { juce::DrawableButton::textColourOnId,             highlightedText },
        { juce::DrawableButton::backgroundColourId,         transparent },
        { juce::DrawableButton::backgroundOnColourId,       highlightedFill },

        { juce::HyperlinkButton::textColourId,              defaultText.interpolatedWith (juce::Colours::blue, 0.4f) },

        { juce::GroupComponent::outlineColourId,            outline },
        { juce::GroupComponent::textColourId,               defaultText },

        { juce::BubbleComponent::backgroundColourId,        highlightedFill },
        { juce::BubbleComponent::outlineColourId,           outline },

        { juce::DirectoryContentsDisplayComponent::highlightColourId,       highlightedFill },
        { juce::DirectoryContentsDisplayComponent::textColourId,            menuText },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, highlightedText },

        { 0x1000440, defaultFill },  // lasso fill
        { 0x1000441, outline },      // lasso outline

        // On-screen keyboard: white and black notes, key separator, mouse-over
        // and key-down overlays, text label, then a light shadow band and two
        // spare rows kept for the keyboard's own drawing.
        { 0x1005000, juce::Colour (0xffffffff) },
        { 0x1005001, juce::Colour (0xff000000) },
        { 0x1005002, juce::Colour (0x66000000) },
        { 0x1005003, juce::Colour (0x80ffff00) },
        { 0x1005004, juce::Colour (0xffb6b600) },
        { 0x1005005, juce::Colour (0xff000000) },
        { 0x1005006, juce::Colour (0xffd3d3d3) },
        { 0x1005007, juce::Colour (0xff000000) },
        { 0x1005008, juce::Colour (0x4c000000) },

        { 0x1004500, widgetBackground },                // code editor background
        { 0x1004502, withAlphaByte (defaultFill, 0x66) },  // code editor highlight
        { 0x1004503, defaultText },                     // code editor text
        { 0x1004504, withAlphaByte (highlightedFill, 0x80) }, // line number background
        { 0x1004505, defaultFill },                     // line number text

        { 0x1007000, widgetBackground },  // colour selector background
        { 0x1007001, defaultText },       // colour selector label

        { 0x100ad00, widgetBackground },  // key mapping editor background
        { 0x100ad01, defaultText },       // key mapping editor text

        { juce::FileSearchPathListComponent::backgroundColourId, menuBackground },

        { juce::FileChooserDialogBox::titleTextColourId,    defaultText },

        { juce::SidePanel::backgroundColour,                widgetBackground },
        { juce::SidePanel::titleTextColour,                 defaultText },
        { juce::SidePanel::shadowBaseColour,                widgetBackground.darker (0.4f) },
        { juce::SidePanel::dismissButtonNormalColour,       defaultFill },
        { juce::SidePanel::dismissButtonOverColour,         defaultFill.darker (0.4f) },
        { juce::SidePanel::dismissButtonDownColour,         defaultFill.brighter (0.4f) },

        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, menuBackground },
        { juce::FileBrowserComponent::currentPathBoxTextColourId,       menuText },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId,      menuText },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId,    menuBackground },
        { juce::FileBrowserComponent::filenameBoxTextColourId,          menuText },
    };

    // setColour stores each pair in this style's colour table in list order. Components that have
    // no colour of their own for an id get these through findColour.
    for (const auto& row : rows)
        setColour (row.id, row.colour);
}

} // namespace kestrune
