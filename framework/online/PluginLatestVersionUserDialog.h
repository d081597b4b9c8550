#pragma once

#include "framework/look/LookWithCurrentTheme.h"
#include "framework/online/PluginLatestVersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** The framework's icon resource as an SVG document; null when it is missing or its root is not
    "svg". */
std::unique_ptr<juce::XmlElement> loadIconSvgXml (int resourceId);
/** A drawable of the document; with an opacity other than 1, every direct child gets
    "fill-opacity" first (on a copy). */
std::unique_ptr<juce::Drawable> createDrawableFromSvgXml (const juce::XmlElement& svg, float opacity);
/** The two above in one; null without a usable icon. */
std::unique_ptr<juce::Drawable> createDrawableWithOpacity (int resourceId, float opacity);

/** The content of the new-version dialog: the question, the release notes, OK and Cancel.

    OK opens the download page in the browser through UrlLauncher, and only when the address is
    an https address that cannot be mistaken for anything else; otherwise, or when the opener
    cannot start, onProblem is told why. The address is copied at construction, so the dialog
    never reads the checker again.
*/
class PluginLatestVersionUserDialog : public juce::Component, private juce::Button::Listener
{
public:
    PluginLatestVersionUserDialog (PluginLatestVersionChecker* checker, const juce::String& productTitle, const juce::String& notes);
    ~PluginLatestVersionUserDialog() override;

    /** Opens the dialog in a window of its own, which the checker closes when it goes. The
        version is not shown: the title and question name the product only. `onProblem` is
        called on the message thread with a text for a message box. */
    static juce::DialogWindow* launch (PluginLatestVersionChecker* checker,
                                       const PluginLatestVersionChecker::VersionNumbers& version,
                                       const juce::String& productTitle,
                                       const juce::String& notes,
                                       std::function<void (const juce::String&)> onProblem = {});

    /** The editor's answer to a finished check, over the editor: this dialog for a newer
        version, else the up-to-date box, the no-internet box or the box that says why the check
        failed. Problems opening the page show as a box over the editor while it lives. */
    static void showCheckResult (PluginLatestVersionChecker& checker, juce::Component& editor, const juce::String& productTitle);

    /** "A new version of '<title>' is available". */
    static juce::String makeTitle (const juce::String& productTitle);

    std::function<void (const juce::String&)> onProblem;

    static constexpr int contentWidth = 518;
    static constexpr int contentHeight = 269;
    static constexpr int iconResourceId = 64008;
    static constexpr juce::uint32 windowBackground = 0xff0e1621;
    static inline const juce::Rectangle<int> iconBounds { 20, 17, 64, 64 };
    static inline const juce::Rectangle<int> contentLabelBounds { 88, 40, 397, 51 };
    static inline const juce::Rectangle<int> notesLabelBounds { 22, 92, 341, 24 };
    static inline const juce::Rectangle<int> notesEditorBounds { 24, 112, 476, 102 };
    static constexpr int buttonWidth = 70, buttonHeight = 28, okRightInset = 178, cancelRightInset = 94, buttonBottomInset = 37;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getContentLabel() noexcept { return contentLabel; }
    juce::Label& getNotesLabel() noexcept { return notesLabel; }
    juce::TextEditor& getNotesEditor() noexcept { return notesEditor; }
    bool hasIcon() const noexcept { return icon != nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    LookWithCurrentTheme look;
    PluginLatestVersionChecker* checker;
    const juce::String downloadUrl;
    std::unique_ptr<juce::Drawable> icon;
    juce::Label contentLabel { "Content Label" };
    juce::Label notesLabel { "Change Log Label" };
    juce::TextEditor notesEditor { "Change Log" };
    juce::TextButton okButton { "OK Button" };
    juce::TextButton cancelButton { "Cancel Button" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};
} // namespace cmn
