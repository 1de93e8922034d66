#include "SharedDefaultStyle.h"

namespace SharedDefaultStyle
{
    namespace
    {
        using Style = kestrune::CorvexLookAndFeel_V1;

        // The framework must not be left pointing at a style that is gone.
        void release (Style* style)
        {
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == style)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

            delete style;
        }

        std::shared_ptr<Style> make (const juce::Typeface::Ptr& typeface)
        {
            std::shared_ptr<Style> style (new Style(), release);
            // The editor's scheme: the default colours, applied again so the
            // colour table is derived from them.
            style->setColourScheme (Style::ColourScheme());
            style->setDefaultSansSerifTypeface (typeface);
            return style;
        }
    }

    std::shared_ptr<Style> acquire (const juce::Typeface::Ptr& typeface)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        static std::weak_ptr<Style> shared;

        auto style = shared.lock();
        if (style == nullptr)
        {
            style = make (typeface);
            shared = style;
        }

        // Telling every window on the desktop about a new default is only
        // worth it when the default changes.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() != style.get())
            juce::LookAndFeel::setDefaultLookAndFeel (style.get());

        return style;
    }
}
