/*
 * Hosts the plug-in's editor as a child of the host's window and keeps sizes in step both ways. A
 * host resize goes through resizeFromHost and resized into the editor, while the editor's own
 * resizes go through componentMovedOrResized and askHostForSize to the host. The resizingForHost
 * flag keeps these two paths from triggering each other. Sizes are converted through getLocalArea
 * because the editor may carry a scale factor, which comes from the host's options. Each idle call
 * runs pending messages and then passes control port values both ways.
 */
#include "Lv2Editor.h"

#include <lv2/atom/atom.h>

namespace lv2client
{
    // Members are built in declaration order, so the editor is created only after the host's
    // values are taken and before the constructor body runs.
    Lv2Editor::Lv2Editor (Lv2Plugin& pluginToEdit, void* parentWindow, const HostFunctions& hostFunctions,
                          const LV2_URID_Map& uridMap, juce::Optional<float> scale)
        : plugin (pluginToEdit), host (hostFunctions), map (uridMap), scaleFactor (scale),
          editor ([this] {
              // It opens on the values the host set.
              plugin.getControlPorts().takeHostValues();
              return plugin.getProcessor().createEditorIfNeeded();
          }())
    {
        // This runs even when no editor was made, which matches the unconditional editorClosed in
        // the destructor.
        plugin.editorOpened();
        if (editor == nullptr)
            return;

        // The editor's bounds are converted into this component's coordinates, so a scaled editor
        // gives the window its scaled size.
        const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (bounds.getWidth(), bounds.getHeight());
        addAndMakeVisible (*editor);

        // A child of the host's window.
        setOpaque (true);
        setVisible (false);
        addToDesktop (0, parentWindow);
        // The listener is attached after the first sizing, so that sizing never calls
        // askHostForSize.
        editor->addComponentListener (this);
        setVisible (true);

        applyScale();
    }

    // Control ports are finished before the plug-in hears of the close, and the listener is
    // removed before the processor is told of the deletion and the editor is destroyed.
    Lv2Editor::~Lv2Editor()
    {
        // The last changes, and the end of every touch still open.
        plugin.getControlPorts().finishWith (*this);
        plugin.editorClosed();

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            plugin.getProcessor().editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    void Lv2Editor::idle()
    {
        // Messages run first, so any work they do lands before this call takes and sends the port
        // values.
        messages.processMessages();

        auto& ports = plugin.getControlPorts();
        ports.takeHostValues();
        ports.sendChangesTo (*this);
    }

    void Lv2Editor::touch (int row, bool grabbed)
    {
        // Touch is an optional host feature, so both the struct and its function may be absent.
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch (host.touch->handle, static_cast<uint32_t> (row), grabbed);
    }

    void Lv2Editor::write (int row, float value)
    {
        // Protocol 0: a float for a control port.
        if (host.write != nullptr)
            host.write (host.controller, static_cast<uint32_t> (row), sizeof (float), 0, &value);
    }

    // Returns 0, which LV2 reads as success, even when the editor is constrained to another size.
    int Lv2Editor::resizeFromHost (int width, int height)
    {
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        setSize (width, height);
        return 0;
    }

    void Lv2Editor::resized()
    {
        // The flag is also set when askHostForSize calls setSize, so the editor's resulting resize
        // is not reported back to the host a second time.
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        if (editor != nullptr)
        {
            // With a scale of 2, an 800x600 window gives the editor 400x300.
            const auto area = editor->getLocalArea (this, getLocalBounds());
            editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
        }
    }

    void Lv2Editor::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }

    void Lv2Editor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
    {
        // Only resizes started by the editor reach the host.
        if (wasResized && ! resizingForHost)
            askHostForSize();
    }

    void Lv2Editor::applyScale()
    {
        if (editor == nullptr)
            return;

        // When no scale is set, the editor runs at 1.0.
        editor->setScaleFactor (scaleFactor.hasValue() ? *scaleFactor : 1.0f);
        askHostForSize();
    }

    void Lv2Editor::askHostForSize()
    {
        if (editor == nullptr)
            return;

        // For example, a 400x300 editor at scale 1.5 asks for 600x450. The window takes that size
        // even when the host offers no resize feature.
        const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
        if (host.resize != nullptr && host.resize->ui_resize != nullptr)
            host.resize->ui_resize (host.resize->handle, bounds.getWidth(), bounds.getHeight());

        setSize (bounds.getWidth(), bounds.getHeight());
        repaint();
    }

    uint32_t Lv2Editor::getOptions (LV2_Options_Option* options)
    {
        const auto scaleKey = map.map (map.handle, LV2_UI__scaleFactor);
        const auto floatType = map.map (map.handle, LV2_ATOM__Float);

        // Only the instance's own scale-factor entry is filled, and only when a scale is known.
        // The value points at the member, so it stays valid for as long as the editor does.
        for (auto* option = options; option->key != 0; ++option)
        {
            if (option->context != LV2_OPTIONS_INSTANCE || option->subject != 0 || option->key != scaleKey
                || ! scaleFactor.hasValue())
                continue;

            option->type = floatType;
            option->size = sizeof (float);
            option->value = &(*scaleFactor);
        }

        return LV2_OPTIONS_SUCCESS;
    }

    uint32_t Lv2Editor::setOptions (const LV2_Options_Option* options)
    {
        const auto scaleKey = map.map (map.handle, LV2_UI__scaleFactor);
        const auto floatType = map.map (map.handle, LV2_ATOM__Float);

        for (auto* option = options; option->key != 0; ++option)
        {
            // The type and size are checked before the value is read as a float. Each matching
            // entry applies the scale again and resizes the window.
            if (option->context != LV2_OPTIONS_INSTANCE || option->subject != 0 || option->key != scaleKey
                || option->type != floatType || option->size != sizeof (float))
                continue;

            scaleFactor = *static_cast<const float*> (option->value);
            applyScale();
        }

        return LV2_OPTIONS_SUCCESS;
    }
}
