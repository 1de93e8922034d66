#pragma once

#include <JuceHeader.h>

#include <functional>

#include "LinkOpener.h"

// The strip above the keyboard: the maker's logo, the brand, the product
// title with a web icon that opens the maker's website, and the version and
// format text at the right. Only the icon's square takes the mouse.
class DrawableBar : public juce::Component
{
public:
    DrawableBar();
    ~DrawableBar() override;

    void setUp (const juce::String& newTitle, const juce::Font& newFont, const juce::URL& newLink);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 normalLinkColour = 0xff111111;
    static constexpr juce::uint32 hoveredLinkColour = 0xbb11aabb;

    juce::String infoText;
    juce::Image* picture = nullptr;
    juce::URL link;
    juce::Rectangle<float> linkArea;
    juce::String title;
    juce::Font font { 14.0f };
    juce::Colour linkColour { normalLinkColour };
    juce::Path linkIcon;
    juce::GlyphArrangement titleGlyphs;

    // Opens the link without waiting for it, and gives the answer later:
    // false when no browser could be started. Tests replace it.
    LinkOpener linkOpener;
    std::function<void (const juce::URL&, std::function<void (bool opened)>)> openLink =
        [this] (const juce::URL& url, std::function<void (bool)> whenAnswered) { linkOpener.open (url, std::move (whenAnswered)); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableBar)
};
