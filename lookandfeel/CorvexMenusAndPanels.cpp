// Tooltips, popup menus, the menu bar, combo boxes, alert windows and the
// framework widgets the editor does not show itself but any window of the
// process may, while this style is the default.

#include "CorvexLookAndFeel_V1.h"

namespace kestrune
{

//==============================================================================
juce::TextLayout CorvexLookAndFeel_V1::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    // Builds the one layout that both getTooltipBounds and drawTooltip use, so the size that is
    // measured matches the text that is painted. The text is a single bold run at tooltipFontSize,
    // word-wrapped and centred vertically against the left edge.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font (tooltipFontSize, juce::Font::bold), colour);

    juce::TextLayout layout;
    // Balanced line lengths spread the words over lines of similar width, none wider than
    // tooltipMaxWidth.
    layout.createLayoutWithBalancedLineLengths (s, (float) tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> CorvexLookAndFeel_V1::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                             juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measured size; black only fills the argument.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // Adds 14 pixels of width and 10 of height around the text, and the cast truncates. For
    // example, a 100.5 by 20 layout gives a 114 by 30 box.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 10.0f);

    // Puts the tip on the side of the pointer that faces the middle of parentArea. In the left
    // half it starts 24 to the right of the pointer; otherwise it ends 12 to its left. Vertically
    // it is 6 below or ends 6 above. For example, with parentArea 1000 wide and 600 high and the
    // pointer at (900, 100), a 114 by 30 tip lands at (774, 106). constrainedWithin then moves it
    // back inside the area if it still overflows.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6)  : screenPos.y + 6,
                                 w, h)
             .constrainedWithin (parentArea);
}

void CorvexLookAndFeel_V1::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The whole tooltip component gets the background colour before the text is drawn.
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    // The text is inset 4 pixels on each side. jmax keeps the rectangle's size from going negative
    // when the tooltip is under 8 pixels in either direction.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 4.0f, 4.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 8) });
}

//==============================================================================
void CorvexLookAndFeel_V1::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                              bool hasSubMenu, const juce::String& text,
                                              const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    // A separator is a one-pixel line across the vertical middle of the row, indented 5 pixels at
    // each end. For example, a row 11 high drops 5 rows, so the line sits on row 5.
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

        // The separator uses the menu text colour at 30% alpha, so it follows the text colour of
        // the scheme.
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour given by the caller overrides the menu's text colour for this item only.
    const auto textColour = textColourToUse == nullptr ? findColour (juce::PopupMenu::textColourId) : *textColourToUse;
    // The 1-pixel inset keeps the highlight fill off the row edges, so neighbouring highlighted
    // rows stay apart.
    auto r = area.reduced (1);

    // Only an active item gets the highlight. A highlighted inactive item draws like any other
    // inactive item, at half alpha. The colour set here also applies to the tick, the submenu
    // arrow and the text drawn below.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The horizontal margin is a twentieth of the row width, capped at 5. A 60-wide row gets 3
    // pixels and a 200-wide row gets 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // Menu text may fill more of its row than the framework's default allows.
    auto font = getPopupMenuFont();
    // The font may take up to 1/1.1 of the row height. For example, a row 22 high after the inset
    // allows a font 20 high. A font that is already smaller keeps its size.
    const auto maxFontHeight = (float) r.getHeight() / 1.1f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (juce::jmax (0.0f, maxFontHeight));

    g.setFont (font);

    // A column as wide as maxFontHeight is always taken on the left, even with no icon or tick, so
    // the labels of all items line up.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // After an icon, a further half font height of gap is taken. A tick gets no extra gap.
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick keeps its proportions and is scaled into the icon column, narrowed by a fifth
        // of its width on each side.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // The arrow size comes from the ascent of a fresh getPopupMenuFont, not from the possibly
        // shrunk font set above.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // Reserves a strip at the right, as wide as the arrow is tall, so the label stops before
        // it. The chevron starts at that strip's left edge and points right, 0.6 of its height
        // wide.
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    // Leaves a 3-pixel gap at the right before the label and shortcut.
    r.removeFromRight (3);
    // The label is fitted to a single line, so a long label is squeezed or cut short rather than
    // wrapped.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The shortcut is drawn right-justified in the same area as the label, at 75% of the label
    // font's height and 95% of its width.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void CorvexLookAndFeel_V1::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator asks for 50 pixels of width and a tenth of the standard height, or 10 pixels
    // when no standard height is given.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    // Items are measured with a fixed 21-high plain font, not with getPopupMenuFont.
    juce::Font font (21.0f, juce::Font::plain);

    // A standard height below 1 means none was set, so the height comes from the font. For
    // example, 21 × 1.1 = 23.1 rounds to 23.
    if (standardMenuItemHeight < 1)
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.1f);
    }
    else
    {
        // With a standard height, the font shrinks to fit height / 1.1, the same ratio
        // drawPopupMenuItem uses. For example, a standard height of 18 gives a font about 16.4
        // high.
        idealHeight = standardMenuItemHeight;

        if (font.getHeight() > (float) standardMenuItemHeight / 1.1f)
            font.setHeight ((float) standardMenuItemHeight / 1.1f);
    }

    // The ideal width is the text width plus one row height of margin on each side.
    idealWidth = font.getStringWidth (text) + 2 * idealHeight;
}

void CorvexLookAndFeel_V1::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool,
                                                  juce::MenuBarComponent& menuBar)
{
    // The base colour is the menu bar's button colour at 40% alpha.
    const auto colour = menuBar.findColour (juce::TextButton::buttonColourId).withAlpha (0.4f);
    // The rectangle starts at the origin. jmax guards against negative sizes.
    juce::Rectangle<int> r (juce::jmax (0, width), juce::jmax (0, height));

    // One-pixel lines at the top and bottom, moved 0.15 toward contrast from the base colour.
    // removeFromTop and removeFromBottom shrink r, so the gradient fills only the space between
    // the lines.
    g.setColour (colour.contrasting (0.15f));
    g.fillRect (r.removeFromTop (1));
    g.fillRect (r.removeFromBottom (1));

    // A vertical gradient from the base colour at y 0 to a 20% darker shade at the full height.
    g.setGradientFill (juce::ColourGradient::vertical (colour, 0, colour.darker (0.2f), (float) height));
    g.fillRect (r);
}

void CorvexLookAndFeel_V1::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                            const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                            bool, juce::MenuBarComponent& menuBar)
{
    // A disabled bar wins over hover and open state: its items get no background, only text in the
    // off colour at half alpha.
    if (! menuBar.isEnabled())
    {
        g.setColour (menuBar.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        // An open or hovered item fills its whole cell with the on colour and switches to the on
        // text colour.
        g.fillAll (menuBar.findColour (juce::TextButton::buttonOnColourId));
        g.setColour (menuBar.findColour (juce::TextButton::textColourOnId));
    }
    else
    {
        g.setColour (menuBar.findColour (juce::TextButton::textColourOffId));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    // The item text is fitted to one centred line across the whole item.
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

//==============================================================================
void CorvexLookAndFeel_V1::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                         int, int, int, int, juce::ComboBox& box)
{
    // Inside a ChoicePropertyComponent the box has square corners; anywhere else it has a 1-pixel
    // radius.
    const auto cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 1.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) juce::jmax (0, width), (float) juce::jmax (0, height), cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The outline sits half a pixel in and is 1 pixel smaller, so the 1-pixel stroke falls on
    // pixel centres inside the box.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1),
                            cornerSize, 1.0f);

    // A small arrow tucked against the right edge leaves the text more room.
    const auto middle = (float) (height / 2);
    // middle uses integer division, so a box 21 high puts the arrow around row 10.
    juce::Path arrow;
    // The chevron is 6 pixels wide and 5 tall, points down, and runs from 9 to 3 pixels in from
    // the right edge.
    arrow.startNewSubPath ((float) width - 9.0f, middle - 2.0f);
    arrow.lineTo ((float) width - 6.0f, middle + 3.0f);
    arrow.lineTo ((float) width - 3.0f, middle - 2.0f);

    // The arrow alpha is 0xe6 when the box is enabled and 0x33 when it is disabled.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The font is 89% of the box height, capped at 16. A 15-high box gets about 13.35, and a 24-high
// box gets 16.
juce::Font CorvexLookAndFeel_V1::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (0.89f * (float) box.getHeight(), 16.0f), juce::Font::plain);
}

void CorvexLookAndFeel_V1::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label is inset 1 pixel at the top, left and bottom. It stops 13 pixels short of the
    // right edge, which clears the arrow between 9 and 3 pixels from that edge.
    label.setBounds (1, 1, box.getWidth() - 14, box.getHeight() - 2);

    const auto font = getComboBoxFont (box);

    // The font is replaced and the label repainted only when the font differs, so repeated layout
    // passes cause no repaints.
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
}

//==============================================================================
juce::AlertWindow* CorvexLookAndFeel_V1::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2,
                                                            const juce::String& button3,
                                                            juce::MessageBoxIconType iconType, int numButtons,
                                                            juce::Component* associatedComponent)
{
    // The base class builds the window and its contents; this method only enlarges it and moves
    // its buttons.
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                           iconType, numButtons, associatedComponent);

    const auto bounds = window->getBounds();
    // Grows the window by 50 in each direction around the same centre, adding 25 on every side.
    window->setBounds (bounds.withSizeKeepingCentre (bounds.getWidth() + 50, bounds.getHeight() + 50));

    // Moves each direct TextButton child 25 right, to match the 25 added on the left, and 40 down,
    // 15 more than was added on top. Other children keep their old positions.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setBounds (button->getBounds() + juce::Point<int> (25, 40));

    return window;
}

void CorvexLookAndFeel_V1::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                         const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    constexpr auto cornerSize = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2-pixel outline is stroked on the full bounds. The fill below is clipped to the bounds
    // shrunk by 1 and covers the inner half of that stroke.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    auto iconSpaceUsed = 0;
    constexpr auto iconWidth = 80;
    // The icon is 130 pixels, or the height plus 20 if that is smaller.
    auto iconSize = juce::jmin (iconWidth + 50, bounds.getHeight() + 20);

    // With extra components or more than two buttons, the icon is also held to the text height
    // plus 50.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    // The icon square starts a tenth of its size above and to the left of the corner. For example,
    // a 130 icon starts at (−13, −13). The clip region set above cuts it at the window edge.
    const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character;
        juce::Colour colour;

        // A warning gets a rounded triangle. The info type gets a circle with 'i', and every other
        // type gets a circle with '?'.
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(),
                              (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                              juce::Justification::centred, false);
        // Adds the glyph's outline to the same path as the triangle or circle.
        glyphs.createPath (icon);

        // With even-odd filling, where the glyph overlaps the shape it becomes a hole, so the
        // letter shows in the background colour.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        // The message text moves 80 pixels right only when an icon was drawn.
        iconSpaceUsed = iconWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));

    // The text area starts 30 pixels down and keeps the full bounds width. Its height leaves room
    // for the buttons plus 20; for example, bounds 200 high give 140.
    const juce::Rectangle<int> alertBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                            bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, alertBounds.toFloat());
}

// These are fixed sizes. drawAlertBox also uses the button height to decide how far the text may
// extend.
int CorvexLookAndFeel_V1::getAlertWindowButtonHeight()        { return 40; }
juce::Font CorvexLookAndFeel_V1::getAlertWindowTitleFont()    { return juce::Font (18.0f, juce::Font::bold); }
juce::Font CorvexLookAndFeel_V1::getAlertWindowMessageFont()  { return juce::Font (16.0f, juce::Font::plain); }
juce::Font CorvexLookAndFeel_V1::getAlertWindowFont()         { return juce::Font (14.0f, juce::Font::plain); }

//==============================================================================
int CorvexLookAndFeel_V1::getDefaultScrollbarWidth() { return 8; }

// Only the thumb is drawn, with no track. It is a rounded rectangle inset 1 pixel, and 25%
// brighter while the mouse is over it.
void CorvexLookAndFeel_V1::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y,
                                          int width, int height, bool isScrollbarVertical,
                                          int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    const auto thumbBounds = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                                 : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);

    const auto c = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (isMouseOver ? c.brighter (0.25f) : c);
    g.fillRoundedRectangle (thumbBounds.reduced (1).toFloat(), 4.0f);
}

void CorvexLookAndFeel_V1::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                     juce::TextEditor& textEditor)
{
    // Text editors whose direct parent is not an AlertWindow keep the base class background. Those
    // inside one get a flat fill with a single line along the bottom.
    if (dynamic_cast<juce::AlertWindow*> (textEditor.getParentComponent()) == nullptr)
    {
        juce::LookAndFeel_V2::fillTextEditorBackground (g, width, height, textEditor);
        return;
    }

    g.setColour (textEditor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (textEditor.findColour (juce::TextEditor::outlineColourId));
    g.drawHorizontalLine (height - 1, 0.0f, (float) width);
}

void CorvexLookAndFeel_V1::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                  juce::TextEditor& textEditor)
{
    // Editors inside an alert window and disabled editors get no outline, so an alert's editor
    // shows only its bottom line.
    if (dynamic_cast<juce::AlertWindow*> (textEditor.getParentComponent()) != nullptr || ! textEditor.isEnabled())
        return;

    // The 2-pixel focus outline needs focus on the editor or one of its children, and needs the
    // editor to be writable. A focused read-only editor keeps the 1-pixel outline.
    if (textEditor.hasKeyboardFocus (true) && ! textEditor.isReadOnly())
    {
        g.setColour (textEditor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (textEditor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height);
    }
}

//==============================================================================
void CorvexLookAndFeel_V1::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                               const juce::String& filename, juce::Image* icon,
                                               const juce::String& fileSizeDescription,
                                               const juce::String& fileTimeDescription,
                                               bool isDirectory, bool isItemSelected, int itemIndex,
                                               juce::DirectoryContentsDisplayComponent& dcc)
{
    // File rows are drawn exactly as the base class draws them.
    juce::LookAndFeel_V2::drawFileBrowserRow (g, width, height, file, filename, icon, fileSizeDescription,
                                              fileTimeDescription, isDirectory, isItemSelected, itemIndex, dcc);
}

juce::Button* CorvexLookAndFeel_V1::createFileBrowserGoUpButton()
{
    auto* goUpButton = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);

    juce::Path arrowPath;
    // The arrow runs up the middle of a 100-unit box: its shaft is 40 thick, and its head is 100
    // wide and 50 long. The button scales the drawable to fit.
    arrowPath.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);

    juce::DrawablePath arrowImage;
    // The arrow fill is the button's off-state text colour as read when the button is created.
    arrowImage.setFill (goUpButton->findColour (juce::TextButton::textColourOffId));
    arrowImage.setPath (arrowPath);

    goUpButton->setImages (&arrowImage);
    return goUpButton;
}

void CorvexLookAndFeel_V1::layoutFileBrowserComponent (juce::FileBrowserComponent& browserComp,
                                                       juce::DirectoryContentsDisplayComponent* fileListComponent,
                                                       juce::FilePreviewComponent* previewComp,
                                                       juce::ComboBox* currentPathBox,
                                                       juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // For example, a 400 by 300 browser is reduced to 360 by 290. The top 22-pixel strip gives the
    // path box 310 pixels, then a 6-pixel gap, then 44 pixels for the up button. The bottom strip
    // gives 340 pixels to the filename box after a 20-pixel indent. The middle 246 pixels give a
    // third of the width to the preview, and the list gets the rest minus 10 at the top and
    // bottom.
    constexpr auto sectionHeight = 22;
    constexpr auto buttonWidth = 50;

    auto b = browserComp.getLocalBounds().reduced (20, 5);
    auto topSlice = b.removeFromTop (sectionHeight);
    auto bottomSlice = b.removeFromBottom (sectionHeight);

    if (currentPathBox != nullptr)
        currentPathBox->setBounds (topSlice.removeFromLeft (topSlice.getWidth() - buttonWidth));

    topSlice.removeFromLeft (6);

    if (goUpButton != nullptr)
        goUpButton->setBounds (topSlice);

    bottomSlice.removeFromLeft (20);

    if (filenameBox != nullptr)
        filenameBox->setBounds (bottomSlice);

    if (previewComp != nullptr)
        previewComp->setBounds (b.removeFromRight (b.getWidth() / 3));

    // The list is cast to Component to set its bounds. The cast yields null, and the list is
    // skipped, when the pointer is null or the object is not a Component.
    if (auto* listAsComp = dynamic_cast<juce::Component*> (fileListComponent))
        listAsComp->setBounds (b.reduced (0, 10));
}

//==============================================================================
void CorvexLookAndFeel_V1::drawConcertinaPanelHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      bool isMouseOver, bool, juce::ConcertinaPanel& concertina,
                                                      juce::Component& panel)
{
    // Only panel 0 rounds its top corners, with a 4-pixel radius. All other headers have square
    // corners.
    const auto bounds = area.toFloat().reduced (0.5f);
    const auto isTopPanel = concertina.getPanel (0) == &panel;

    juce::Path p;
    p.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                           4.0f, 4.0f, isTopPanel, isTopPanel, false, false);

    // A vertical gradient from white, at 0.4 alpha when hovered or 0.2 otherwise, down to dark
    // grey at 0.1 alpha.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (isMouseOver ? 0.4f : 0.2f),
                                                       (float) area.getY(),
                                                       juce::Colours::darkgrey.withAlpha (0.1f),
                                                       (float) area.getBottom()));
    g.fillPath (p);
}

void CorvexLookAndFeel_V1::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool,
                                                            bool isMouseOver, bool isMouseDragging)
{
    // The resizer bar is invisible unless the mouse is over it or dragging it. Then it shows the
    // scheme's default fill at half alpha.
    if (isMouseOver || isMouseDragging)
        g.fillAll (scheme (ColourScheme::defaultFill).withAlpha ((juce::uint8) 0x80));
}

void CorvexLookAndFeel_V1::paintToolbarBackground (juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    const auto background = toolbar.findColour (juce::Toolbar::backgroundColourId);

    // The gradient runs across the toolbar's thickness: left to right on a vertical toolbar, top
    // to bottom on a horizontal one. It ends 20% darker.
    g.setGradientFill ({ background, 0.0f, 0.0f, background.darker (0.2f),
                         toolbar.isVertical() ? (float) width - 1.0f : 0.0f,
                         toolbar.isVertical() ? 0.0f : (float) height - 1.0f,
                         false });
    g.fillAll();
}

void CorvexLookAndFeel_V1::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height,
                                                    const juce::String& text, juce::ToolbarItemComponent& component)
{
    // A toolbar item inside a popup menu's custom component takes the menu's text colour.
    // Elsewhere it takes the toolbar's label colour.
    const auto baseTextColour = component.findParentComponentOfClass<juce::PopupMenu::CustomComponent>() != nullptr
                                    ? component.findColour (juce::PopupMenu::textColourId)
                                    : component.findColour (juce::Toolbar::labelTextColourId);

    g.setColour (baseTextColour.withAlpha (component.isEnabled() ? 1.0f : 0.25f));

    // The font is 14 high, or 85% of the height if that is smaller. The line count is the height
    // divided by the font height: 40 pixels allow 2 lines, and 10 pixels give a font of 8.5 and 1
    // line. The check against 1 avoids dividing by zero after the int cast.
    const auto fontHeight = juce::jmin (14.0f, (float) height * 0.85f);
    g.setFont (fontHeight);

    g.drawFittedText (text, x, y, width, height, juce::Justification::centred,
                      fontHeight >= 1.0f ? juce::jmax (1, height / (int) fontHeight) : 1);
}

void CorvexLookAndFeel_V1::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name,
                                                           bool isOpen, int width, int height)
{
    // The plus/minus box is 75% of the header height and is indented by the same margin it has
    // from the top. For example, a header 24 high gives an 18-pixel box at (3, 3), and the text
    // starts at x 26.
    const auto buttonSize = (float) height * 0.75f;
    const auto buttonIndent = ((float) height - buttonSize) * 0.5f;

    drawTreeviewPlusMinusBox (g, { buttonIndent, buttonIndent, buttonSize, buttonSize },
                              findColour (juce::ResizableWindow::backgroundColourId), isOpen, false);

    const auto textX = (int) (buttonIndent * 2.0f + buttonSize + 2.0f);

    g.setColour (findColour (juce::PropertyComponent::labelTextColourId));
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    // The name is bold at 70% of the header height, with a 4-pixel right margin.
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void CorvexLookAndFeel_V1::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                            juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    // The bottom pixel row is left unpainted, leaving a 1-pixel gap between stacked properties.
    // getPropertyComponentContentPosition also leaves it out.
    g.fillRect (0, 0, width, height - 1);
}

void CorvexLookAndFeel_V1::drawPropertyComponentLabel (juce::Graphics& g, int, int height,
                                                       juce::PropertyComponent& component)
{
    // The label indent is 10 pixels, or a tenth of the component width if that is smaller.
    const auto indent = juce::jmin (10, component.getWidth() / 10);

    g.setColour (component.findColour (juce::PropertyComponent::labelTextColourId)
                     .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // The font is 65% of the height, with the height capped at 24, so it never exceeds 15.6.
    g.setFont ((float) juce::jmin (height, 24) * 0.65f);

    const auto r = getPropertyComponentContentPosition (component);
    // The name fills the space between the indent and 5 pixels before the content column, on up to
    // 2 lines.
    g.drawFittedText (component.getName(), indent, r.getY(), r.getX() - 5, r.getHeight(),
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> CorvexLookAndFeel_V1::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The label column is half the width, capped at 200. A 300-wide component gives 150, and a
    // 600-wide one gives 200; the content takes the rest.
    const auto textW = juce::jmin (200, component.getWidth() / 2);
    return { textW, 0, component.getWidth() - textW, component.getHeight() - 1 };
}

void CorvexLookAndFeel_V1::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                     const juce::Path& path, juce::Image& cachedImage)
{
    // The drop shadow is rendered once into the caller's cachedImage and reused on later paints
    // until that image is null again. A zero-sized box skips this, and nothing is then drawn from
    // the cache.
    if (cachedImage.isNull() && box.getWidth() > 0 && box.getHeight() > 0)
    {
        cachedImage = { juce::Image::ARGB, box.getWidth(), box.getHeight(), true };
        juce::Graphics g2 (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (g2, path);
    }

    g.setColour (juce::Colours::black);

    if (cachedImage.isValid())
        g.drawImageAt (cachedImage, 0, 0);

    // The body is filled and then stroked 2 pixels wide, both at 0xcc alpha, over the shadow.
    g.setColour (scheme (ColourScheme::widgetBackground).withAlpha ((juce::uint8) 0xcc));
    g.fillPath (path);

    g.setColour (scheme (ColourScheme::outline).withAlpha ((juce::uint8) 0xcc));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void CorvexLookAndFeel_V1::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    constexpr auto outerBorderWidth = 2.0f;
    constexpr auto totalBlocks = 7;
    constexpr auto spacingFraction = 0.03f;

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);

    // The lit block count is the level scaled to 7 and rounded. For example, a level of 0.6 gives
    // 4.2, so 4 blocks light; a level of 1 lights all 7.
    const auto numBlocks = juce::roundToInt ((float) totalBlocks * level);
    const auto blockWidth = ((float) width - 2.0f * outerBorderWidth) / (float) totalBlocks;
    const auto blockHeight = (float) height - 2.0f * outerBorderWidth;
    // Each block takes 94% of its slot, offset 3% from the slot start, which leaves a 3% gap on
    // each side.
    const auto blockRectWidth = (1.0f - 2.0f * spacingFraction) * blockWidth;
    const auto blockRectSpacing = spacingFraction * blockWidth;
    const auto blockCornerSize = 0.1f * blockWidth;
    const auto c = findColour (juce::Slider::thumbColourId);

    for (auto i = 0; i < totalBlocks; ++i)
    {
        // Unlit blocks use the thumb colour at half alpha. Lit blocks use the full thumb colour,
        // except the seventh, which is red and so lights only at the top of the range.
        if (i >= numBlocks)
            g.setColour (c.withAlpha (0.5f));
        else
            g.setColour (i < totalBlocks - 1 ? c : juce::Colours::red);

        g.fillRoundedRectangle (outerBorderWidth + (float) i * blockWidth + blockRectSpacing, outerBorderWidth,
                                blockRectWidth, blockHeight, blockCornerSize);
    }
}

} // namespace kestrune
