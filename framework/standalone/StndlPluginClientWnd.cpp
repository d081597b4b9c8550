#include "framework/standalone/StndlPluginClientWnd.h"

namespace cmn
{
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& o, juce::AudioProcessorEditor* e)
    : owner (o), editor (e)
{
    if (editor == nullptr)
        return;
    editor->addComponentListener (this);
    followEditorSize();
    addAndMakeVisible (editor.getComponent());
    editor->setAlwaysOnTop (true);
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    if (auto* e = editor.getComponent())
    {
        e->removeComponentListener (this);
        e->processor.editorBeingDeleted (e);
        delete e;
    }
}

juce::Rectangle<int> StndlPluginClientWnd::getSizeToContainEditor() const
{
    if (editor == nullptr)
        return {};
    return getLocalArea (editor.getComponent(), editor->getLocalBounds());
}

void StndlPluginClientWnd::followEditorSize()
{
    // The editor sized itself: this component (and the window around it) follows, without
    // handing the size back to the editor.
    const juce::ScopedValueSetter<bool> following (preventResizingEditor, true);
    const auto area = getSizeToContainEditor();
    setSize (area.getWidth(), area.getHeight());
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Also a new scale: a transform change reports neither a move nor a resize.
    if (editor != nullptr && ! preventResizingEditor)
        followEditorSize();
}

void StndlPluginClientWnd::resized()
{
    if (editor == nullptr)
        return;
    const auto origin = juce::Point<float>().transformedBy (editor->getTransform().inverted()).roundToInt();
    if (preventResizingEditor)
        editor->setTopLeftPosition (origin);
    else
    {
        const juce::ScopedValueSetter<bool> sizing (preventResizingEditor, true);
        editor->setBoundsConstrained ({ 0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight()) });
    }
    if (auto* top = getTopLevelComponent())
        top->repaint();
    repaint();
}

} // namespace cmn
