#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class StndlPluginFrameWnd;

/** The standalone window's content: holds the processor's editor and keeps itself, and with it
    the window, at the editor's size (through the editor's scale too). Owns the editor. */
class StndlPluginClientWnd : public juce::Component, private juce::ComponentListener
{
public:
    StndlPluginClientWnd (StndlPluginFrameWnd& owner, juce::AudioProcessorEditor* editor);
    ~StndlPluginClientWnd() override;

    /** The editor's bounds in this component's coordinates; empty without an editor. */
    juce::Rectangle<int> getSizeToContainEditor() const;

    void resized() override;

    bool preventResizingEditor = false;
    StndlPluginFrameWnd& owner;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void followEditorSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};

} // namespace cmn
