// Renders every widget the look-and-feels draw, in each of its states, with
// each of the three styles side by side, into one PNG for review by eye.
//
//   velmora_gallery <output.png> [--alerts]
//
// Runs without a display: everything is painted into an image. Alert
// windows are real desktop windows, so they are only included with --alerts
// on a desktop session.

#include <JuceHeader.h>

#include "lookandfeel/CorvexLookAndFeel_V1.h"
#include "lookandfeel/LookAndFeel_SimplyCenteredTextButtons.h"
#include "lookandfeel/LookAndFeel_dorvelKnob.h"

#include <functional>
#include <iostream>

namespace
{
using kestrune::CorvexLookAndFeel_V1;

// Without a mouse pointer no slider is ever hovered; this variant of a style
// draws every enabled slider in its hovered look.
template <typename Style>
struct HoveredStyle : public Style
{
    // Only the enabled state is tested, so a disabled component gets the same answer from this
    // variant as it would from a plain, unhovered style.
    bool isDrawnHot (juce::Component& c) override { return c.isEnabled(); }
};

// One column of the sheet. Both references must outlive the pair: main binds them to local style
// objects declared before its array. Each of the three styles binds to a CorvexLookAndFeel_V1
// reference, so each must derive from that class.
struct StylePair
{
    juce::String name;
    CorvexLookAndFeel_V1& normal;
    CorvexLookAndFeel_V1& hovered;
};

// The width of one style's column, and also the x step between columns: panel i starts at i * 780.
constexpr int panelWidth = 780;
// The padding inside a panel on every side. The usable width for cells is panelWidth - 2 * margin
// = 756.
constexpr int margin = 12;
constexpr int captionHeight = 14;

/** Lays cells out in rows inside one panel and paints each into its place. */
class Sheet
{
public:
    // left is the panel's inner edge, for example 780 + 12 = 792 for the second panel. rowHeight
    // starts at 0, so the first newRow() moves y by nothing.
    Sheet (juce::Graphics& graphics, int panelX) : g (graphics), left (panelX + margin), x (left), y (margin) {}

    // Closes any open row first, so the heading never overlaps cells. The 24 is the 20 pixel text
    // box plus a 4 pixel gap.
    void heading (const juce::String& text)
    {
        newRow();
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (text, left, y, panelWidth - 2 * margin, 20, juce::Justification::centredLeft);
        y += 24;
    }

    // Each group of cells starts on a fresh row under its own italic title. y moves by 14 + 2 =
    // 16.
    void row (const juce::String& title)
    {
        newRow();
        g.setColour (juce::Colour (0xff8890b0));
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.drawText (title, left, y, panelWidth - 2 * margin, captionHeight, juce::Justification::centredLeft);
        y += captionHeight + 2;
    }

    // Places one cell at the cursor, wrapping first if it would pass the panel's inner right edge.
    // For panel 0 that edge is 12 + 780 - 24 = 768, so a 72 wide button at x 700 (ending at 772)
    // moves to the next row.
    void cell (int width, int height, const juce::String& caption, const std::function<void (juce::Graphics&)>& paint)
    {
        if (x + width > left + panelWidth - 2 * margin)
            newRow();

        {
            // The saved state restores the clip and origin when the block ends. Without it the
            // caption below would be drawn in the cell's coordinates and clipped away.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (x, y, width, height);
            // After this the paint callback draws at (0, 0), which is why every component is
            // placed at the origin by withStyle.
            g.setOrigin (x, y);
            paint (g);
        }

        g.setColour (juce::Colours::lightgrey);
        g.setFont (juce::Font (11.0f));
        // The caption box is at least 60 wide, so the "2 wide" cell still gets a readable caption
        // under it.
        g.drawText (caption, x, y + height + 1, juce::jmax (width, 60), captionHeight, juce::Justification::centredLeft);

        // The cursor advances by the same width the caption used, plus a 10 pixel gap. The 2 wide
        // cell therefore takes 60 + 10 = 70.
        x += juce::jmax (width, 60) + 10;
        // The row is as tall as its tallest cell plus caption and 6 pixels. The 60 high button
        // makes it 60 + 14 + 6 = 80.
        rowHeight = juce::jmax (rowHeight, height + captionHeight + 6);
    }

    // The last row is never closed by newRow(), so its height is added here to get the lowest
    // drawn pixel.
    int bottom() const { return y + rowHeight; }

private:
    // Moves y past the current row and resets x to the left edge. On an empty row rowHeight is 0
    // and y stays put.
    void newRow()
    {
        y += rowHeight;
        x = left;
        rowHeight = 0;
    }

    // Borrowed from the caller; the Graphics must outlive the Sheet.
    juce::Graphics& g;
    int left, x, y;
    int rowHeight = 0;
};

// The components here are never added to a parent or a window. Each is made visible and then
// painted with its children straight into the cell's Graphics, ignoring its alpha level.
void paintComponent (juce::Graphics& g, juce::Component& component)
{
    component.setVisible (true);
    component.paintEntireComponent (g, true);
}

// Sets the look-and-feel and then the bounds at the origin. Each caller resets the look-and-feel
// to nullptr before the component is destroyed, while the style object is still alive.
template <typename ComponentType>
void withStyle (ComponentType& component, juce::LookAndFeel& style, int width, int height)
{
    component.setLookAndFeel (&style);
    component.setBounds (0, 0, width, height);
}

//==============================================================================
void drawButtons (Sheet& sheet, const StylePair& style)
{
    // Each case builds a fresh button inside its paint callback, so no state carries over from one
    // cell to the next. The callbacks capture the case by reference, which holds because cell()
    // runs them at once.
    sheet.row ("text buttons");

    // connected holds juce::Button connected-edge flags; 0 means no joined edges.
    struct Case { const char* caption; juce::Button::ButtonState state; bool enabled; bool on; int connected; };
    const Case cases[] = {
        { "normal",      juce::Button::buttonNormal, true,  false, 0 },
        { "hover",       juce::Button::buttonOver,   true,  false, 0 },
        { "down",        juce::Button::buttonDown,   true,  false, 0 },
        { "disabled",    juce::Button::buttonNormal, false, false, 0 },
        { "on",          juce::Button::buttonNormal, true,  true,  0 },
        { "on, hover",   juce::Button::buttonOver,   true,  true,  0 },
        { "on, disabled", juce::Button::buttonNormal, false, true, 0 },
        { "joined left", juce::Button::buttonNormal, true,  true,  juce::Button::ConnectedOnLeft },
        { "joined right", juce::Button::buttonNormal, true, false, juce::Button::ConnectedOnRight },
    };

    for (const auto& c : cases)
    {
        sheet.cell (72, 24, c.caption, [&] (juce::Graphics& g)
        {
            juce::TextButton button ("preset");
            withStyle (button, style.normal, 72, 24);
            button.setEnabled (c.enabled);
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setConnectedEdges (c.connected);
            // Forces the drawn state without a mouse, since no pointer ever moves over these
            // off-screen buttons.
            button.setState (c.state);
            paintComponent (g, button);
            button.setLookAndFeel (nullptr);
        });
    }

    // An edge case in height: a label drawn in a 14 pixel high button.
    sheet.cell (110, 14, "small, 110 x 14", [&] (juce::Graphics& g)
    {
        juce::TextButton button ("save changes");
        withStyle (button, style.normal, 110, 14);
        paintComponent (g, button);
        button.setLookAndFeel (nullptr);
    });

    // An edge case in width: only 2 pixels across a 24 high button.
    sheet.cell (2, 24, "2 wide", [&] (juce::Graphics& g)
    {
        juce::TextButton button ("x");
        withStyle (button, style.normal, 2, 24);
        paintComponent (g, button);
        button.setLookAndFeel (nullptr);
    });

    // An edge case in height: a 60 pixel tall button.
    sheet.cell (120, 60, "60 high", [&] (juce::Graphics& g)
    {
        juce::TextButton button ("tall");
        withStyle (button, style.normal, 120, 60);
        paintComponent (g, button);
        button.setLookAndFeel (nullptr);
    });

    // Each toggle case sets the enabled state, toggle state and mouse state from its flags.
    sheet.row ("toggle buttons");

    struct ToggleCase { const char* caption; bool on; bool enabled; juce::Button::ButtonState state; };
    const ToggleCase toggles[] = {
        { "off", false, true, juce::Button::buttonNormal },
        { "on", true, true, juce::Button::buttonNormal },
        { "hover", false, true, juce::Button::buttonOver },
        { "down", true, true, juce::Button::buttonDown },
        { "disabled off", false, false, juce::Button::buttonNormal },
        { "disabled on", true, false, juce::Button::buttonNormal },
    };

    for (const auto& c : toggles)
    {
        sheet.cell (110, 22, c.caption, [&] (juce::Graphics& g)
        {
            juce::ToggleButton button ("tooltips");
            withStyle (button, style.normal, 110, 22);
            button.setEnabled (c.enabled);
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setState (c.state);
            paintComponent (g, button);
            button.setLookAndFeel (nullptr);
        });
    }
}

void drawKnobs (Sheet& sheet, const StylePair& style)
{
    // The plain knobs use the range 0..1. The bipolar knob uses -24..24 in steps of 4, at +8,
    // which is 32 / 48 = two thirds of its travel.
    sheet.row ("knobs (value 0.3; bipolar -24..24 at +8)");

    struct Case { const char* caption; int size; bool hovered; bool enabled; bool bipolar; double value; };
    const Case cases[] = {
        { "normal", 62, false, true, false, 0.3 },
        { "hover / drag", 62, true, true, false, 0.3 },
        { "disabled", 62, false, false, false, 0.3 },
        { "bipolar", 62, false, true, true, 8.0 },
        { "minimum", 62, false, true, false, 0.0 },
        { "maximum", 62, false, true, false, 1.0 },
        { "big 110", 110, false, true, false, 0.7 },
        { "small 56", 56, false, true, false, 0.5 },
        { "tiny 28", 28, false, true, false, 0.5 },
        { "tiny hover", 28, true, true, false, 0.5 },
        { "tiny disabled", 28, false, false, false, 0.5 },
    };

    for (const auto& c : cases)
    {
        sheet.cell (c.size, c.size, c.caption, [&] (juce::Graphics& g)
        {
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // The hovered cases use the HoveredStyle variant, since no real mouse can hover the
            // knob.
            withStyle (knob, c.hovered ? style.hovered : style.normal, c.size, c.size);

            // The range is set before the value, so that 8.0 is not clamped to the default range
            // first.
            if (c.bipolar)
                knob.setRange (-24.0, 24.0, 4.0);
            else
                knob.setRange (0.0, 1.0);

            knob.setValue (c.value, juce::dontSendNotification);
            knob.setEnabled (c.enabled);
            paintComponent (g, knob);
            knob.setLookAndFeel (nullptr);
        });
    }

    // This cell is 110 + 24 = 134 high: the knob above a 24 pixel text box. The box outline colour
    // has zero alpha, so no outline shows. The bounds are set last, after the text box style.
    sheet.cell (110, 134, "with text box", [&] (juce::Graphics& g)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        knob.setLookAndFeel (&style.normal);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 110, 24);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00ffffff));
        knob.setRange (10.0, 2000.0, 1.0);
        knob.setTextValueSuffix (" ms");
        knob.setValue (1000.0, juce::dontSendNotification);
        knob.setBounds (0, 0, 110, 134);
        paintComponent (g, knob);
        knob.setLookAndFeel (nullptr);
    });
}

void drawLinearSliders (Sheet& sheet, const StylePair& style)
{
    sheet.row ("linear sliders");

    // w and h give each slider's cell size; the vertical kinds are narrow and tall.
    struct Case { const char* caption; juce::Slider::SliderStyle kind; int w, h; bool hovered, enabled, bipolar; };
    const Case cases[] = {
        { "horizontal", juce::Slider::LinearHorizontal, 160, 20, false, true, false },
        { "hover / drag", juce::Slider::LinearHorizontal, 160, 20, true, true, false },
        { "disabled", juce::Slider::LinearHorizontal, 160, 20, false, false, false },
        { "bipolar", juce::Slider::LinearHorizontal, 160, 20, false, true, true },
        { "two values", juce::Slider::TwoValueHorizontal, 160, 20, false, true, false },
        { "three values", juce::Slider::ThreeValueHorizontal, 160, 20, false, true, false },
        { "vertical", juce::Slider::LinearVertical, 24, 100, false, true, false },
        { "vertical, 2", juce::Slider::TwoValueVertical, 24, 100, false, true, false },
        { "bar", juce::Slider::LinearBar, 120, 22, false, true, false },
        { "bar bipolar", juce::Slider::LinearBar, 120, 22, false, true, true },
        { "bar disabled", juce::Slider::LinearBar, 120, 22, false, false, false },
        { "bar vertical", juce::Slider::LinearBarVertical, 26, 100, false, true, false },
    };

    for (const auto& c : cases)
    {
        sheet.cell (c.w, c.h, c.caption, [&] (juce::Graphics& g)
        {
            // Only the bar styles show a text box, on the left. The other kinds draw the track
            // alone.
            const auto isBar = c.kind == juce::Slider::LinearBar || c.kind == juce::Slider::LinearBarVertical;
            juce::Slider slider (c.kind, isBar ? juce::Slider::TextBoxLeft : juce::Slider::NoTextBox);
            withStyle (slider, c.hovered ? style.hovered : style.normal, c.w, c.h);
            // Bipolar sliders run from -1 to 1 and sit at -0.4, left of centre. The others run
            // from 0 to 1 and sit at 0.65. Both use steps of 0.01.
            slider.setRange (c.bipolar ? -1.0 : 0.0, 1.0, 0.01);
            slider.setValue (c.bipolar ? -0.4 : 0.65, juce::dontSendNotification);

            // The multi-value kinds get a min and max of 0.2 and 0.8 first, so that the middle
            // value, 0.5, falls between them.
            if (c.kind == juce::Slider::TwoValueHorizontal || c.kind == juce::Slider::TwoValueVertical
                || c.kind == juce::Slider::ThreeValueHorizontal)
            {
                slider.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
                slider.setValue (0.5, juce::dontSendNotification);
            }

            slider.setEnabled (c.enabled);
            paintComponent (g, slider);
            slider.setLookAndFeel (nullptr);
        });
    }

    // The text box takes 60 of the 150 pixels; the increment and decrement buttons share the
    // remaining 90.
    sheet.cell (150, 20, "inc/dec buttons", [&] (juce::Graphics& g)
    {
        juce::Slider slider (juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
        withStyle (slider, style.normal, 150, 20);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
        slider.setRange (0.0, 10.0, 1.0);
        slider.setValue (3.0, juce::dontSendNotification);
        slider.setBounds (0, 0, 150, 20);
        paintComponent (g, slider);
        slider.setLookAndFeel (nullptr);
    });
}

void drawBoxesAndLabels (Sheet& sheet, const StylePair& style)
{
    sheet.row ("combo boxes, labels, text editor, scroll bars, meters");

    for (const auto enabled : { true, false })
    {
        // The same combo box is drawn once enabled and once disabled.
        sheet.cell (130, 22, enabled ? "combo box" : "combo disabled", [&] (juce::Graphics& g)
        {
            juce::ComboBox box;
            withStyle (box, style.normal, 130, 22);
            // The item ids start at 1, so id 2 selects "bass".
            box.addItemList ({ "all types", "bass", "lead", "pad" }, 1);
            box.setSelectedId (2, juce::dontSendNotification);
            box.setEnabled (enabled);
            paintComponent (g, box);
            box.setLookAndFeel (nullptr);
        });
    }

    for (const auto enabled : { true, false })
    {
        sheet.cell (90, 22, enabled ? "label" : "label disabled", [&] (juce::Graphics& g)
        {
            // The label has an empty component name and the text "env mod".
            juce::Label label ({}, "env mod");
            withStyle (label, style.normal, 90, 22);
            label.setJustificationType (juce::Justification::centred);
            label.setEnabled (enabled);
            paintComponent (g, label);
            label.setLookAndFeel (nullptr);
        });
    }

    sheet.cell (140, 24, "text editor", [&] (juce::Graphics& g)
    {
        juce::TextEditor editor;
        withStyle (editor, style.normal, 140, 24);
        // The false argument means no change message is sent.
        editor.setText ("my preset name", false);
        paintComponent (g, editor);
        editor.setLookAndFeel (nullptr);
    });

    for (const auto hover : { false, true })
    {
        // The scroll bar is drawn with a direct call to the style, not by painting the component.
        // It is horizontal, with its thumb starting at 30 and 40 long within the 120 pixels,
        // hovered or not, and never pressed.
        sheet.cell (120, 12, hover ? "scroll bar hover" : "scroll bar", [&] (juce::Graphics& g)
        {
            juce::ScrollBar bar (false);
            bar.setLookAndFeel (&style.normal);
            style.normal.drawScrollbar (g, bar, 0, 0, 120, 12, false, 30, 40, hover, false);
            bar.setLookAndFeel (nullptr);
        });
    }

    // Drawn with a direct call to the style, at a level of 0.9.
    sheet.cell (120, 16, "level meter 0.9", [&] (juce::Graphics& g) { style.normal.drawLevelMeter (g, 120, 16, 0.9f); });

    // The bar refers to the local progress value. The style is still called directly with 0.6 and
    // the text "60%", so the drawn fill does not depend on any timer updating the bar.
    sheet.cell (120, 16, "progress bar (V3)", [&] (juce::Graphics& g)
    {
        double progress = 0.6;
        juce::ProgressBar bar (progress);
        withStyle (bar, style.normal, 120, 16);
        style.normal.drawProgressBar (g, bar, 120, 16, progress, "60%");
        bar.setLookAndFeel (nullptr);
    });

    sheet.cell (60, 16, "resizer hover", [&] (juce::Graphics& g)
    {
        // The arguments draw a horizontal bar with the mouse over it and no drag.
        style.normal.drawStretchableLayoutResizerBar (g, 60, 16, false, true, false);
    });
}

void drawMenus (Sheet& sheet, const StylePair& style)
{
    // Each item's cell takes the size the style reports as ideal for it.
    sheet.row ("popup menu items (ideal size), menu bar");

    struct Case { const char* caption; bool separator, active, highlighted, ticked, subMenu; const char* shortcut; };
    const Case cases[] = {
        { "item", false, true, false, false, false, "" },
        { "highlighted", false, true, true, false, false, "" },
        { "ticked", false, true, false, true, false, "" },
        { "inactive", false, false, false, false, false, "" },
        { "sub-menu", false, true, false, false, true, "" },
        { "shortcut", false, true, false, false, false, "ctrl+s" },
        { "separator", true, true, false, false, false, "" },
    };

    for (const auto& c : cases)
    {
        // The width is raised to at least 110 so short items stay legible. The height is the
        // style's own, so a separator can come out shorter than an item.
        int w = 0, h = 0;
        style.normal.getIdealPopupMenuItemSize ("load preset", c.separator, 0, w, h);
        w = juce::jmax (w, 110);

        sheet.cell (w, h, c.caption, [&] (juce::Graphics& g)
        {
            // The background is painted first so the item sits on the menu's colour. No icon and
            // no custom text colour are passed.
            style.normal.drawPopupMenuBackground (g, w, h);
            style.normal.drawPopupMenuItem (g, { 0, 0, w, h }, c.separator, c.active, c.highlighted, c.ticked,
                                            c.subMenu, "load preset", c.shortcut, nullptr, nullptr);
        });
    }

    // When open, the mouse-over-item, menu-open and mouse-over-bar flags are all set together.
    for (const auto open : { false, true })
    {
        sheet.cell (70, 22, open ? "menu bar open" : "menu bar", [&] (juce::Graphics& g)
        {
            juce::MenuBarComponent bar;
            withStyle (bar, style.normal, 70, 22);
            style.normal.drawMenuBarBackground (g, 70, 22, open, bar);
            style.normal.drawMenuBarItem (g, 70, 22, 0, "presets", open, open, open, bar);
            bar.setLookAndFeel (nullptr);
        });
    }
}

void drawTooltipsAndWindows (Sheet& sheet, const StylePair& style, bool withAlertWindows)
{
    sheet.row ("tooltips");

    // A short and a long text, to show both a one-line tooltip and one the style wraps.
    for (const auto* text : { "tilt EQ",
                              "Mixes the octaver's shifted copy into the signal: turn up for a thicker sound, "
                              "down for the plain voice." })
    {
        // The parent area is 2000 x 2000 from (0, 0), so the bounds reflect the text alone. The
        // cell and its caption then use that measured size.
        const auto bounds = style.normal.getTooltipBounds (text, { 0, 0 }, { 0, 0, 2000, 2000 });
        sheet.cell (bounds.getWidth(), bounds.getHeight(), juce::String (bounds.getWidth()) + " x " + juce::String (bounds.getHeight()),
                    [&] (juce::Graphics& g) { style.normal.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight()); });
    }

    sheet.row ("document window title bar: normal, hover, down, disabled buttons; maximised");

    // toggled sets the toggle state of each title bar button and gives the "maximised" case.
    struct Case { const char* caption; juce::Button::ButtonState state; bool enabled; bool toggled; };
    const Case cases[] = {
        { "normal", juce::Button::buttonNormal, true, false },
        { "hover", juce::Button::buttonOver, true, false },
        { "down", juce::Button::buttonDown, true, false },
        { "disabled", juce::Button::buttonNormal, false, false },
        { "maximised", juce::Button::buttonNormal, true, true },
    };

    for (const auto& c : cases)
    {
        sheet.cell (220, 40, c.caption, [&] (juce::Graphics& g)
        {
            // The final false keeps the window off the desktop, so it can be painted like any
            // other component.
            juce::DocumentWindow window ("velmora key", juce::Colour (0xff323232), juce::DocumentWindow::allButtons, false);
            window.setLookAndFeel (&style.normal);
            window.setTitleBarHeight (26);
            window.setBounds (0, 0, 220, 40);

            // Any of the three buttons can be null, and a null one is skipped.
            for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
            {
                if (button == nullptr)
                    continue;

                button->setEnabled (c.enabled);
                button->setToggleState (c.toggled, juce::dontSendNotification);
                button->setState (c.state);
            }

            paintComponent (g, window);
            window.setLookAndFeel (nullptr);
        });
    }

    // Alert windows are always real desktop windows; they are drawn only on
    // request, on a desktop with a window manager.
    if (! withAlertWindows)
    {
        // Without --alerts this note takes the place of the alert windows in the sheet.
        sheet.row ("alert windows: add --alerts on a desktop session to include them");
        return;
    }

    sheet.row ("alert windows");

    for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon })
    {
        // The unique_ptr owns the window the style creates, with two buttons, OK and Cancel.
        std::unique_ptr<juce::AlertWindow> alert (style.normal.createAlertWindow (
            "Saving Settings", icon == juce::MessageBoxIconType::WarningIcon ? "Failed!" : "Website unreachable.",
            "OK", "Cancel", {}, icon, 2, nullptr));
        alert->setLookAndFeel (&style.normal);
        // The size is capped at 360 x 200 so a large alert still fits its column; anything past
        // that is cropped.
        const auto w = juce::jmin (alert->getWidth(), 360);
        const auto h = juce::jmin (alert->getHeight(), 200);
        alert->setBounds (0, 0, w, h);

        sheet.cell (w, h, icon == juce::MessageBoxIconType::WarningIcon ? "warning" : "info",
                    [&] (juce::Graphics& g) { paintComponent (g, *alert); });
        alert->setLookAndFeel (nullptr);
    }
}

// The call order fixes the order of the sections down the panel. The value returned is the panel's
// full height, with the bottom margin.
int drawPanel (juce::Graphics& g, int panelX, const StylePair& style, bool withAlertWindows)
{
    Sheet sheet (g, panelX);
    sheet.heading (style.name);
    drawButtons (sheet, style);
    drawKnobs (sheet, style);
    drawLinearSliders (sheet, style);
    drawBoxesAndLabels (sheet, style);
    drawMenus (sheet, style);
    drawTooltipsAndWindows (sheet, style, withAlertWindows);
    return sheet.bottom() + margin;
}

} // namespace

int main (int argc, char** argv)
{
    // --alerts is recognised only as the third argument. For example, "out.png --foo" has argc 3
    // but no alerts, so the check below fails and the program exits with 2.
    const auto withAlertWindows = argc == 3 && juce::String (argv[2]) == "--alerts";

    if (argc != 2 && ! withAlertWindows)
    {
        std::cerr << "usage: velmora_gallery <output.png> [--alerts]\n";
        return 2;
    }

    // Created before the styles and components, so it is destroyed after all of them.
    juce::ScopedJuceInitialiser_GUI juce;

    // Each style and its hovered variant are separate objects. They must live until the second
    // render has finished.
    kestrune::CorvexLookAndFeel_V1 corvex;
    HoveredStyle<kestrune::CorvexLookAndFeel_V1> corvexHovered;
    kestrune::LookAndFeel_SimplyCenteredTextButtons centred;
    HoveredStyle<kestrune::LookAndFeel_SimplyCenteredTextButtons> centredHovered;
    kestrune::LookAndFeel_dorvelKnob dorvel;
    HoveredStyle<kestrune::LookAndFeel_dorvelKnob> dorvelHovered;

    const StylePair styles[] = {
        { "CorvexLookAndFeel_V1", corvex, corvexHovered },
        { "LookAndFeel_SimplyCenteredTextButtons", centred, centredHovered },
        { "LookAndFeel_dorvelKnob (13 ticks)", dorvel, dorvelHovered },
    };

    // Draw once to measure, then again into an image of the right height.
    auto render = [&] (juce::Image* target)
    {
        // In the measuring pass the panels draw into a 1 x 1 scratch image. Almost nothing is
        // kept, but the layout and its heights are computed in full.
        juce::Image scratch (juce::Image::ARGB, 1, 1, true);
        juce::Graphics g (target != nullptr ? *target : scratch);
        g.fillAll (juce::Colour (0xff323232));

        auto height = 0;

        // The three panels sit at x 0, 780 and 1560; the sheet's height is the tallest of them.
        for (int i = 0; i < 3; ++i)
            height = juce::jmax (height, drawPanel (g, i * panelWidth, styles[i], withAlertWindows));

        return height;
    };

    // The sheet is 3 x 780 = 2340 wide and as tall as the measuring pass reported. The second pass
    // then repeats the same layout into it.
    juce::Image sheet (juce::Image::ARGB, 3 * panelWidth, render (nullptr), true);
    render (&sheet);

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    juce::MemoryOutputStream png;

    // The PNG is encoded into memory first and then written over the target. A failure at either
    // step reports the path and exits with 1.
    if (! juce::PNGImageFormat().writeImageToStream (sheet, png) || ! target.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "could not write " << target.getFullPathName() << "\n";
        return 1;
    }

    // On success the program prints the full path and the sheet's pixel size.
    std::cout << target.getFullPathName() << ": " << sheet.getWidth() << " x " << sheet.getHeight() << "\n";
    return 0;
}
