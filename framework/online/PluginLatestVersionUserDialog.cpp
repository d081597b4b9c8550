/*
 * Builds and shows the dialog that offers a newer version, and turns a finished check into the
 * right message over the editor. showCheckResult chooses between this dialog, an up-to-date box
 * and a failure box. launch builds the content, hands it to a DialogWindow that owns it, and
 * registers that window with the checker. The content copies the checker's latest address when it
 * is built. OK passes that copy to the checker's page opener, and any error text goes to
 * onProblem. The icon helpers load an SVG resource and can fade its direct children before making
 * a drawable.
 */
#include "framework/online/PluginLatestVersionUserDialog.h"

#include "framework/resources/BinResManager.h"
#include "framework/dialogs/FullClientDialog.h"
#include "framework/resources/Themes.h"
#include "plugin_base/io/BoundedXml.h"

namespace cmn
{
std::unique_ptr<juce::XmlElement> loadIconSvgXml (int resourceId)
{
    const auto text = loadResourceString (resourceId);
    if (text.isEmpty())
        return {};
    // The parser gives null unless the root tag is "svg", so a resource of another kind gives no
    // icon.
    return kvb::BoundedXml::parseIfTagMatches (text, "svg");
}

std::unique_ptr<juce::Drawable> createDrawableFromSvgXml (const juce::XmlElement& svg, float opacity)
{
    // Opacity 1 draws the document as it stands, with no copy made.
    if (opacity == 1.0f)
        return juce::Drawable::createFromSVG (svg);

    // The caller's document stays unchanged; only the copy's direct children get the attribute,
    // and deeper elements get none of their own.
    juce::XmlElement copy (svg);
    for (auto* child : copy.getChildIterator())
        child->setAttribute ("fill-opacity", juce::String (opacity));
    return juce::Drawable::createFromSVG (copy);
}

std::unique_ptr<juce::Drawable> createDrawableWithOpacity (int resourceId, float opacity)
{
    const auto svg = loadIconSvgXml (resourceId);
    return svg != nullptr ? createDrawableFromSvgXml (*svg, opacity) : nullptr;
}

void PluginLatestVersionUserDialog::showCheckResult (PluginLatestVersionChecker& checker,
                                                    juce::Component& editor,
                                                    const juce::String& productTitle)
{
    using Outcome = PluginLatestVersionChecker::Outcome;
    // Read once; it decides between the up-to-date box and the failure box when no newer version
    // is ready.
    const auto outcome = checker.getOutcome();

    if (checker.isCheckDone() && checker.isNewVersionAvailable())
    {
        // The editor may close before the user presses OK; the safe pointer is then null, and the
        // problem is dropped instead of being shown over a deleted component.
        juce::Component::SafePointer<juce::Component> parent (&editor);
        launch (&checker, checker.getLatestVersion(), productTitle, checker.getReleaseNotes(), [parent] (const juce::String& problem) {
            if (parent != nullptr)
                FullClientDialog::showMessage (parent.getComponent(), problem);
        });
    }
    else if (outcome == Outcome::upToDate)
    {
        FullClientDialog::showArmedMessage (&editor, PluginLatestVersionChecker::describeOutcome (outcome, checker.getStatusCode(), productTitle));
    }
    else
    {
        // Every failure says so: none of them means the plug-in is up to date.
        FullClientDialog::showMessage (&editor, PluginLatestVersionChecker::describeOutcome (outcome, checker.getStatusCode(), productTitle));
    }
}

juce::String PluginLatestVersionUserDialog::makeTitle (const juce::String& productTitle)
{
    return juce::String ("A new version of '_VER_' is available").replace ("_VER_", productTitle);
}

PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (PluginLatestVersionChecker* c,
                                                              const juce::String& productTitle,
                                                              const juce::String& notes)
    : checker (c), downloadUrl (c != nullptr ? c->getLatestUrl() : juce::String())
{
    setLookAndFeel (&look);
    icon = createDrawableWithOpacity (iconResourceId, 1.0f);

    // The product title replaces the _VER_ marker, so a title Echo reads "A new version of 'Echo'
    // is available - would you like to download it?".
    contentLabel.setText (juce::String ("A new version of '_VER_' is available - would you like to download it?").replace ("_VER_", productTitle),
                          juce::dontSendNotification);
    notesLabel.setText ("Release Notes:", juce::dontSendNotification);
    for (auto* label : { &contentLabel, &notesLabel })
    {
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::topLeft);
        label->setEditable (false, false, false);
        addAndMakeVisible (label);
    }

    // The notes can be scrolled and selected but not edited, with no caret and no context menu.
    notesEditor.setMultiLine (true, true);
    notesEditor.setReadOnly (true);
    notesEditor.setReturnKeyStartsNewLine (true);
    notesEditor.setScrollbarsShown (true);
    notesEditor.setCaretVisible (false);
    notesEditor.setPopupMenuEnabled (false);
    notesEditor.setText (notes, true);
    addAndMakeVisible (notesEditor);

    okButton.setButtonText ("OK");
    cancelButton.setButtonText ("Cancel");
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (contentWidth, contentHeight);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog()
{
    // The look is a member, so the component lets go of it before the members are destroyed.
    setLookAndFeel (nullptr);
}

juce::DialogWindow* PluginLatestVersionUserDialog::launch (PluginLatestVersionChecker* checker,
                                                           const PluginLatestVersionChecker::VersionNumbers&,
                                                           const juce::String& productTitle,
                                                           const juce::String& notes,
                                                           std::function<void (const juce::String&)> onProblem)
{
    auto content = std::make_unique<PluginLatestVersionUserDialog> (checker, productTitle, notes);
    content->onProblem = std::move (onProblem);

    juce::DialogWindow::LaunchOptions options;
    // The window takes ownership here, so the content is deleted with the window.
    options.content.setOwned (content.release());
    options.dialogTitle = makeTitle (productTitle);
    options.dialogBackgroundColour = juce::Colour (windowBackground);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    // The window shows without blocking; the same pointer goes to the checker, so it can close the
    // dialog, and to the caller.
    auto* window = options.launchAsync();
    if (checker != nullptr)
        checker->setOpenDialog (window);
    return window;
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourKeys::dialogBackground));
    if (icon != nullptr)
        icon->drawWithin (g, iconBounds.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    contentLabel.setBounds (contentLabelBounds);
    notesLabel.setBounds (notesLabelBounds);
    notesEditor.setBounds (notesEditorBounds);
    // Both buttons are anchored to the bottom right. At 518 by 269, OK sits at (340, 232) and
    // Cancel at (424, 232), each 70 by 28, which leaves 24 px to the right of Cancel.
    okButton.setBounds (w - okRightInset, h - buttonBottomInset, buttonWidth, buttonHeight);
    cancelButton.setBounds (w - cancelRightInset, h - buttonBottomInset, buttonWidth, buttonHeight);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    // With no DialogWindow parent, neither button does anything.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    if (button == &okButton)
    {
        // Everything needed is copied first: ending the modal state lets the window go.
        const auto address = downloadUrl;
        auto report = onProblem;
        window->exitModalState (1);
        // openDownloadPage gives error text, empty on success. The report runs only for a
        // non-empty text and a set callback, and it uses the copies because the dialog may already
        // be gone.
        if (const auto problem = PluginLatestVersionChecker::openDownloadPage (address); problem.isNotEmpty() && report != nullptr)
            report (problem);
    }
    else if (button == &cancelButton)
    {
        window->exitModalState (0);
    }
}
} // namespace cmn
