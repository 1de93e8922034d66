/*
 * Shows a translucent help sheet whose labels describe the filter list, the table and the autoload
 * switch, with a close button in its top bar. toggleVisibility fades the sheet in or out. While
 * the sheet is shown it listens for mouse clicks on itself and its children, and it takes keyboard
 * focus. A click anywhere on it, the close button or plain Escape all hide it again through
 * toggleVisibility.
 */
#include "PresetsHelpPanel.h"

#include "OverlayHelpers.h"

namespace kestrune
{
    PresetsHelpPanel::PresetsHelpPanel()
    {
        const auto setUp = [this] (juce::Label& label, const juce::String& text, juce::Justification justification)
        {
            label.setText (text, juce::dontSendNotification);
            label.setJustificationType (justification);
            addAndMakeVisible (label);
        };

       #if JUCE_WINDOWS
        setUp (filterHelpLabel, "Multi-select items to filter the list of presets", juce::Justification::centred);
       #else
        setUp (filterHelpLabel, "Multi-select items to filter the list of presets. Alt, Ctrl, Cmd and Esc keys can be used.",
               juce::Justification::centred);
       #endif
        filterHelpLabel.setFont (juce::Font (24.0f, juce::Font::plain));

        setUp (tableHelpLabel, "Double click on cells to edit", juce::Justification::centred);
        tableHelpLabel.setFont (juce::Font (24.0f, juce::Font::plain));

        setUp (autoloadHelpLabel, "Select to load the currently selected preset in the table ->", juce::Justification::right);

        closeButton.onClick = [this] { toggleVisibility(); };
        addAndMakeVisible (closeButton);

        // The panel is its own key listener; Escape only arrives once toggleVisibility has grabbed
        // focus.
        addKeyListener (this);
        setWantsKeyboardFocus (true);
    }

    PresetsHelpPanel::~PresetsHelpPanel()
    {
        removeMouseListener (this);
        removeKeyListener (this);
    }

    void PresetsHelpPanel::toggleVisibility()
    {
        if (isVisible())
        {
            // Clicks are only listened for while the sheet is shown.
            removeMouseListener (this);
            fadeOutAndHide (*this, fadeTimeMs);
            return;
        }

        fadeIn (*this, fadeTimeMs);

        // Clicks on the labels close the sheet too.
        addMouseListener (this, true);
        grabKeyboardFocus();
        repaint();
    }

    void PresetsHelpPanel::mouseUp (const juce::MouseEvent&)
    {
        toggleVisibility();
    }

    void PresetsHelpPanel::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xc0008080));
    }

    void PresetsHelpPanel::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();
        const auto left = w / 5;
        const auto bar = juce::jmin (h, barHeight);
        const auto right = w - left;

        filterHelpLabel.setBounds (2, 0, juce::jmax (0, left - 4), juce::jmax (0, h));

        // The button first gets the bar's height, so changeWidthToFitText sizes it for that
        // height. For example, with w = 500 and a fitted width of 20, c = 24 and the button sits
        // at x = 478.
        closeButton.setBounds (left, 0, right, bar);
        closeButton.changeWidthToFitText();
        const auto c = juce::jmin (right, closeButton.getWidth() + 4);
        closeButton.setBounds (w - c + 2, 2, juce::jmax (0, c - 4), juce::jmax (0, bar - 4));

        // The label fills the bar between sideMargin and the close button's slot c.
        autoloadHelpLabel.setBounds (left + sideMargin, 0, juce::jmax (0, right - c - 2 * sideMargin), juce::jmax (0, bar));
        tableHelpLabel.setBounds (left, bar, right, h - bar);
    }

    bool PresetsHelpPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        // Other keys return false so that other listeners still receive them.
        if (! isPlainEscape (key))
            return false;

        toggleVisibility();
        return true;
    }
}
