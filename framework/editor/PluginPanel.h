#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginEditor;

/** Base of the editor's main-area panels: opaque, painted in the toolbar background colour. */
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (PluginEditor* editor);

    void paint (juce::Graphics& g) override;

    /** Called by the editor once right after it created the panel. */
    virtual bool panelCreated() { return true; }

    PluginEditor* getEditor() const noexcept { return editor; }

protected:
    PluginEditor* editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};

} // namespace cmn
