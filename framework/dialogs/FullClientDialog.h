#pragma once

#include "framework/look/DismissButton.h"
#include "framework/look/KvLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace cmn
{
/** A modal dialog inside the editor: covers its parent with a dimming overlay and shows one
    content component on a rounded, shadowed panel in the middle. The content may be dragged
    around; a Dismiss button, Escape or a click outside close it (the last two only while
    armed, and never in the first two seconds of an armed dialog).

    The modal component manager owns the dialog through its `Callback` and deletes it once the
    modal state has ended; closing is always posted. The parent keeps its size: a content that
    needs more room than the parent has is shown smaller, as large as fits. A plug-in's parent is
    the editor, whose size the host's window follows.

    Message thread only.
*/
class FullClientDialog : public juce::Component
{
public:
    class Callback;
    class MessageBox;

    /** Button texts with the result each reports. */
    using ButtonList = std::vector<std::pair<juce::String, int>>;

    /** Sent through postCommandMessage to close the dialog. */
    static constexpr int closeCommandId = 0x3e93fe4b;
    /** Armed dialogs ignore Escape and outside clicks for this long after opening. */
    static constexpr int armDelayMs = 2000;
    /** Room kept around the content: the frame grows it by this, and it never sits closer to
        the dialog's top-left corner unless the dialog is too small for that (then it is
        centred). */
    static constexpr int frameMargin = 20;
    /** The least room the shown content keeps from the dialog's edges: a content that would come
        closer is shown scaled down to keep it. */
    static constexpr int fitMargin = 10;
    static constexpr int dismissButtonSize = 28;
    static constexpr float panelCorner = 9.0f;

    /** Adds the dialog to the parent (hidden until shown) and takes ownership of the content.
        Use show() instead: it makes the dialog modal. */
    FullClientDialog (juce::Component& parent, const juce::String& title, juce::Component* content, bool closable,
                      bool armed, float overlayOpacity);
    ~FullClientDialog() override;

    /** Shows the content (ownership taken) in a modal dialog covering the parent. A dialog over
        another one on the same parent draws no overlay. Null when the content is null; a null
        parent shows nothing and deletes the content. */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
                                                                juce::Component* content, bool closable, bool armed,
                                                                float overlayOpacity);

    /** Posts the close command: the dialog leaves its modal state with result 0 and goes. */
    static void postClose (juce::Component* dialog);
    static void postClose (const juce::Component::SafePointer<FullClientDialog>& dialog);
    /** Closes whatever encloses the component: a DialogWindow (its modal state ends with 0) or,
        failing that, an in-editor dialog. Nothing for null. */
    static void closeEnclosing (juce::Component* component);

    /** One-button box, glyph "G", closable, not armed. The callback (owned, may be null) hears 1. */
    static void showMessage (juce::Component* parent, const juce::String& message,
                             juce::ModalComponentManager::Callback* callback = nullptr,
                             const juce::String& buttonText = "Okay");
    /** One-button box, glyph ".", no callback, closable and armed. */
    static void showArmedMessage (juce::Component* parent, const juce::String& message,
                                  const juce::String& buttonText = "Okay");
    /** OK (1) above "Cancel" (0), glyph "H", closable, not armed. */
    static void showOkCancel (juce::Component* parent, const juce::String& message,
                              juce::ModalComponentManager::Callback* callback, const juce::String& okText = "OK");
    /** The given buttons, glyph "G", closable and armed. */
    static void showMessageBox (juce::Component* parent, const juce::String& message, const ButtonList& buttons,
                                juce::ModalComponentManager::Callback* callback);

    /** A new about panel over the component, titled "About", closable and armed. */
    static void showAboutPanel (juce::Component* component);
    /** A new settings dialog over the component when it is a plug-in editor, titled with the
        product title, closable and armed; nothing otherwise. */
    static void showSettingsDialog (juce::Component* component);

    /** Ends the modal state of every modal component inside `editor` (and no other), and
        destroys the contents of its in-editor dialogs now. For an editor's destructor: the modal
        manager deletes the dialogs themselves later, when the editor and often the processor
        that their contents use are gone; the modal components of other instances stay. */
    static void endModalComponentsIn (juce::Component& editor);

    /** The first dialog among the component's children, or null. */
    static FullClientDialog* findDialogOn (const juce::Component& parent);

    juce::Component* getContent() const noexcept { return content.get(); }
    float getOverlayOpacity() const noexcept { return overlayOpacity; }
    bool isClosable() const noexcept { return closable; }
    bool isArmed() const noexcept { return armed; }
    /** Where the content shows in the dialog: its bounds, scaled when it is shown smaller. */
    juce::Rectangle<int> getContentArea() const;
    /** The scale the content is shown at: 1, or less when it needs more room than there is. */
    float getContentScale() const noexcept { return contentScale; }
    /** The content's shown area grown by frameMargin on every side; drags start inside it. */
    juce::Rectangle<int> getFrameArea() const noexcept { return frameArea; }
    juce::Button* getDismissButton() const noexcept { return dismissButton.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void handleCommandMessage (int commandId) override;

private:
    void layoutContent (bool recentre);
    /** Puts the content's shown top-left corner at `position`, kept inside the dialog and at
        least frameMargin (or, with less room, the centred distance) from its top-left corner. */
    void placeContent (juce::Point<int> position);
    /** Escape and clicks elsewhere: close when closable and armed, else bring the modal
        components to the front. */
    void closeOrBringToFront();
    /** Deletes content and Dismiss button and leaves the parent. */
    void releaseFromParent();

    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> frameArea;
    juce::Rectangle<int> ownSize;
    std::unique_ptr<DismissButton> dismissButton;
    float overlayOpacity;
    bool closable;
    bool armed;
    juce::Path panelPath;
    juce::Image shadowImage;
    float contentScale = 1.0f;
    bool layingOut = false;
    bool dragging = false;
    juce::Point<int> dragStartMouse, dragStartContent;
    bool released = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullClientDialog)
};

/** Owned by the modal component manager while the dialog is modal; deleting it deletes the
    dialog it embeds. */
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component& parent, const juce::String& title, juce::Component* content, bool closable,
              bool armed, float overlayOpacity)
        : dialog (parent, title, content, closable, armed, overlayOpacity)
    {
    }

    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};

/** The standard content for short messages: an icon glyph, the wrapped text and a column of
    buttons. A button click closes the enclosing dialog and tells the callback (owned) its
    result; a box closed otherwise deletes its callback without calling it. */
class FullClientDialog::MessageBox : public juce::Component
{
public:
    class MsgTextButton : public juce::TextButton
    {
    public:
        MsgTextButton (const juce::String& buttonText, int result) : juce::TextButton (buttonText), resultId (result) {}
        int resultId = -1;
    };

    static constexpr int boxWidth = 270;
    static constexpr float textWidth = 238.0f;
    static constexpr float textHeight = 14.0f;
    static constexpr int buttonHeight = 28;
    static constexpr int buttonGap = 6;
    static constexpr int padding = 16;
    static constexpr int glyphRowHeight = 56;
    static constexpr int glyphGap = 12;
    static constexpr float glyphHeight = 52.0f;

    MessageBox (const juce::String& message, const ButtonList& buttons, const juce::String& glyph);
    ~MessageBox() override;

    /** Takes ownership; told the result of a button click. */
    void setCallback (juce::ModalComponentManager::Callback* newCallback) { callback.reset (newCallback); }

    /** Bottom button first: the button list's last entry. */
    const juce::OwnedArray<MsgTextButton>& getButtons() const noexcept { return buttons; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    const juce::TextLayout& getTextLayout() const noexcept { return textLayout; }
    const juce::String& getGlyph() const noexcept { return glyph; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (MsgTextButton& button);

    juce::TextLayout textLayout;
    juce::String glyph;
    juce::Rectangle<float> textArea;
    juce::OwnedArray<MsgTextButton> buttons;
    std::shared_ptr<KvLook> look;
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBox)
};

} // namespace cmn
