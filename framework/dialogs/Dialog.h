#pragma once

#include "framework/look/DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** An overlay that covers its owner with a dimmed backdrop and shows one content component in
    a rounded card at its centre, optionally with a close button. Escape, a press on the
    backdrop (unless kept open) and the close button close it, always through a posted call
    that reports the result first. In the standalone host a press in the card's band drags the
    application window.

    The dialog is a child of its owner and ends only by deletion. Message thread only.
*/
class Dialog : public juce::Component
{
public:
    static constexpr float cornerSize = 12.0f;
    static constexpr int closeButtonSize = 28;
    /** An owner smaller than the content plus this is enlarged while the dialog is open. */
    static constexpr int ownerSlack = 50;

    /** Adds the dialog over the whole owner and shows the content at its current size. An owner
        too small for the content is enlarged until the dialog goes. */
    Dialog (juce::Component& owner, std::unique_ptr<juce::Component> content, bool withCloseButton);
    ~Dialog() override;

    /** Posts the close: the callback hears the result, then the dialog is deleted unless the
        callback did that. False when the post failed. */
    static bool closeAsync (Dialog* dialog, int result);
    /** Removes and deletes now every Dialog among the component's descendants, without
        calling their result callbacks. */
    static void closeChildDialogs (juce::Component& component);

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Button* getCloseButton() const noexcept { return closeButton.get(); }
    juce::Point<int> getSavedOwnerSize() const noexcept { return { savedOwnerWidth, savedOwnerHeight }; }

    /** Called with the result when the dialog closes through closeAsync. */
    std::function<void (int)> onResult;
    /** Kept alive while the dialog exists. */
    std::shared_ptr<void> sharedObject;
    bool keepOpenOnOutsideClick = false;
    /** Inset of the backdrop from the dialog's edges. */
    int margin = 0;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    static bool isStandalone();
    void enableWindowButtons (bool enabled);

    int contentWidth = 0;
    int contentHeight = 0;
    // Kept safe: the dialog may outlive an owner that is deleted first.
    juce::Component::SafePointer<juce::Component> owner;
    juce::ComponentDragger dragger;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<DismissButton> closeButton;
    bool dragging = false;
    int savedOwnerWidth = 0;
    int savedOwnerHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

} // namespace cmn
