#pragma once

#include "framework/look/DismissButton.h"
#include "framework/core/Fnv1a.h"
#include "framework/resources/Fonts.h"
#include "framework/dialogs/IFloatingWindow.h"
#include "framework/look/StackShadow.h"
#include "framework/resources/Themes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** Set on floating windows and their overlays, so that an editor can hide them all when it
    rebuilds its view. */
inline const juce::Identifier floatingWindowProperty { "floating_window" };

/** Keeps a dragged window inside its parent: at the left and top edges a drag stops where the
    window was, at the right and bottom edges the window is held flush with the edge. */
class FloatingWindowConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool, bool, bool, bool) override;
};

/** The dimmed layer behind a modal floating window; it always covers its parent whole. */
class FloatingWindowOverlay : public juce::Component
{
public:
    FloatingWindowOverlay();
    void paint (juce::Graphics& g) override;
    void parentSizeChanged() override { fillParent(); }
    void parentHierarchyChanged() override { fillParent(); }
    void fillParent();

    static constexpr juce::uint32 colour = 0xbf000000;
};

/** The parts of a floating window that do not depend on its content. */
class FloatingWindowBase : public IFloatingWindow, public juce::Component, public juce::ComponentListener
{
public:
    static constexpr int border = 6;
    static constexpr int titleHeight = 22;
    /** Room around the content beside the border and the title bar. */
    static constexpr int margin = 24;

    ~FloatingWindowBase() override;

    /** Moves into the owner's editor, sizes to the content, centres itself and shows. */
    void show();

    /** The window's size for a content of this size. */
    static juce::Point<int> sizeFor (juce::Point<int> contentSize) noexcept;

    juce::Component* getOverlay() const noexcept { return overlay.get(); }
    DismissButton* getCloseButton() const noexcept { return closeButton.get(); }
    juce::Component& getContentComponent() const noexcept { return contentRef; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void componentParentHierarchyChanged (juce::Component& component) override;

protected:
    FloatingWindowBase (juce::Component* owner, juce::Component& content, bool modal);

private:
    void joinOwnerEditor();
    void applySizeRule();

    juce::Component::SafePointer<juce::Component> owner;
    juce::Component& contentRef;
    const bool hasCloseButton = true;
    std::unique_ptr<DismissButton> closeButton;
    juce::ComponentDragger dragger;
    std::unique_ptr<FloatingWindowOverlay> overlay;
    FloatingWindowConstrainer constrainer;
    juce::Point<int> lastContentSize;

    JUCE_DECLARE_NON_COPYABLE (FloatingWindowBase)
};

/** An in-editor window framing one content component, with a title bar, a close button and,
    when modal, a dimmed overlay over the editor behind it. The user drags it by its frame; it
    stays inside the editor. Message thread. */
template <typename Content, bool modal>
class FloatingWindow : public FloatingWindowBase
{
public:
    template <typename... Args>
    explicit FloatingWindow (juce::Component* ownerComponent, Args&&... contentArgs)
        : FloatingWindowBase (ownerComponent, content, modal),
          content (std::forward<Args> (contentArgs)...)
    {
        attachContent();
    }

    Content& getContent() noexcept { return content; }

private:
    void attachContent()
    {
        addAndMakeVisible (content);
        setName (content.getName());
        resized();
    }

    Content content;
};

} // namespace cmn
