#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** Opens a call-out box inside a parent component and owns the box and its content.

    JUCE's own asynchronous call-out box deletes itself at some later turn of the message loop,
    which can be after the editor (and the processor) that its content refers to are gone. This
    launcher keeps both in its owner's lifetime instead: the box is modal inside the parent,
    closes on a click outside it, on Escape and when the process leaves the foreground (tested
    every 200 ms, as JUCE does), and whatever is still open is deleted with the launcher.
    Message thread only.
*/
class CallOutLauncher : private juce::Timer,
                        private juce::AsyncUpdater
{
public:
    CallOutLauncher() = default;
    ~CallOutLauncher() override;

    /** Shows the content in a box pointing at `area` (in the parent's coordinates), closing a
        box still open first. Returns the box. */
    juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                              juce::Component& parent);

    /** True while a box is shown. */
    bool isOpen() const noexcept;
    /** The box shown now, or null. */
    juce::CallOutBox* getBox() const noexcept { return box.get(); }
    juce::Component* getContent() const noexcept { return content.get(); }

    /** Deletes the box and its content now. */
    void close();

    static constexpr int foregroundCheckIntervalMs = 200;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    // The box refers to the content: it goes first.
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::CallOutBox> box;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CallOutLauncher)
    JUCE_DECLARE_NON_COPYABLE (CallOutLauncher)
};

} // namespace cmn
