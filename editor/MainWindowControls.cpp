/*
 * Builds each parameter's knob or slider with its name label and attachment, binds image toggle
 * buttons to parameters, and dims a module's controls while its switch is off. setupKnob and
 * setupButton fill the slots of sliders, nameLabels and the attachment arrays by parameter index.
 * moduleComponents reads those slots back, skipping nothing, so a slot not yet built comes back as
 * null, which setAlphaUsingBypass passes over.
 */
#include "MainWindow.h"

juce::Slider* MainWindow::setupKnob (int index, juce::Rectangle<int> area)
{
    const auto& p = paramInfos[index];
    const auto slot = (size_t) index;
    // These three show their value in a box below the knob; only the time box can be typed into.
    const bool hasValueBox = index == ParamIndex::time || index == ParamIndex::envms || index == ParamIndex::rate;

    auto& label = nameLabels[slot];
    label = std::make_unique<kestrune::NameDisplay> (juce::String());
    label->setFont (labelFont);
    label->setMinimumHorizontalScale (0.5f);
    label->setText (p.name, juce::dontSendNotification);
    label->setBounds (area.getX(), area.getY() - labelHeight, area.getWidth(), labelHeight);
    label->setJustificationType (juce::Justification::centred);
    // The fmit label is added hidden; the other labels show at once.
    if (index == ParamIndex::fmit)
        addChildComponent (*label);
    else
        addAndMakeVisible (*label);

    auto& slider = sliders[slot];
    slider = std::make_unique<juce::Slider>();
    slider->setSliderStyle (p.kind == linearSlider ? juce::Slider::LinearHorizontal
                                                   : juce::Slider::RotaryHorizontalVerticalDrag);
    // A rotary knob without a value box is made square: an area 56 wide and 80 high gives a 56 x
    // 56 knob. A knob with a box keeps the area's height, leaving room for the box.
    const bool square = p.kind != linearSlider && ! hasValueBox;
    slider->setBounds (area.getX(), area.getY(), area.getWidth(), square ? area.getWidth() : area.getHeight());
    slider->setComponentID (p.id);
    slider->setDoubleClickReturnValue (true, p.defaultValue);
    slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00ffffff));
    slider->setTooltip (getTooltipFor (p.id));
    slider->setTextBoxStyle (hasValueBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox,
                             index != ParamIndex::time, area.getWidth(), labelHeight);
    addAndMakeVisible (*slider);

    // The attachment goes last, once the slider has its style and double-click default.
    sliderAttachments[slot] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, p.id, *slider);
    return slider.get();
}

void MainWindow::setupButton (int index, ImgToggleButton& button, juce::Rectangle<int> area)
{
    const auto& p = paramInfos[index];
    button.setBounds (area);
    button.setComponentID (p.id);
    addAndMakeVisible (button);
    button.setTooltip (getTooltipFor (p.id));
    buttonAttachments[(size_t) index] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, p.id, button);
}

std::vector<juce::Component*> MainWindow::moduleComponents (int module)
{
    using namespace ParamIndex;
    std::vector<juce::Component*> components;

    const auto addControls = [&] (std::initializer_list<int> indices) {
        for (auto index : indices)
        {
            components.push_back (sliders[(size_t) index].get());
            components.push_back (nameLabels[(size_t) index].get());
        }
    };

    // Only modules 0, 1 and 2 have controls; any other number gives an empty list.
    switch (module)
    {
        case 0:
            addControls ({ octave });
            components.push_back (&upButton);
            break;
        case 1:
            addControls ({ ParamIndex::time, fdbk, revmix, squeezeit, fmit });
            components.insert (components.end(), { &revButton, &syncButton, &tapButton });
            break;
        case 2:
            addControls ({ rate, flangerit });
            components.push_back (&preButton);
            break;
        default:
            break;
    }

    return components;
}

void MainWindow::setAlphaUsingBypass (ImgToggleButton& button, int module)
{
    if (module < 0 || module > 2)
        return;

    // The first call makes this method the switch's click handler, so each later toggle dims or
    // restores the module again. A button that already has an onClick keeps it.
    if (! button.onClick)
    {
        auto* switchButton = &button;
        button.onClick = [this, switchButton, module] { setAlphaUsingBypass (*switchButton, module); };
    }

    // A switch that is on shows its module at full opacity; one that is off shows it at 0.4.
    const auto alpha = button.getToggleState() ? 1.0f : 0.4f;

    for (auto* component : moduleComponents (module))
        if (component != nullptr)
            component->setAlpha (alpha);
}
