/*
 * Drives the preset bar. It builds the combo box's popup menu from the manager's presets, steps
 * through presets, saves, edits and deletes them, and opens every message box over a host found
 * from the bar. rebuildMenu rebuilds the menu whole, with the action row on top, whenever the list
 * changes or a preset loads. Saving runs from the save form's onSave through savePresetWithInfo,
 * saveWithOverwriteCheck and commitSave. Any of these may continue later in a callback, so each
 * carries a SafePointer to the bar and checks it before use.
 */
#include "pedalboard/presets/PresetsComp.h"

#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/UrlLauncher.h"
#include "pedalboard/presets/PresetActionToolbar.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gsc
{
namespace
{
// Prefers the enclosing plug-in editor, so a box covers the whole editor rather than the narrow
// bar. Falls back to the direct parent, and yields null for a null component or for one with
// neither.
juce::Component* dialogHostFor (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;
    if (auto* editor = c->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return c->getParentComponent();
}
} // namespace

PresetsComp::PresetsComp (PresetManager& m)
    : kvb::PresetsComp (m),
      presetManager (m),
      saveWindow (this),
      searchWindow (this, m)
{
    // Holds a shared reference to the look for the bar's lifetime; the destructor drops it after
    // the toolbar.
    look = cmn::KvLook::getInstance();
    comboBox->getProperties().set ("Style", "PresetSelector");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (false);

    // Must exist before rebuildMenu below, because rebuildMenu adds the action row only when the
    // toolbar is set.
    actionToolbar = std::make_unique<PresetActionToolbar> (*this);

    // Both step buttons share this setup, and their glyph text is drawn at 1.5 times its size.
    auto makeStep = [] (const char* glyph)
    {
        auto b = std::make_unique<cmn::MainToolbarButton>();
        b->setButtonText (glyph);
        b->glyphScale = 1.5f;
        return b;
    };
    prevButton = makeStep (";");
    nextButton = makeStep ("<");
    configureStepButton (*prevButton, false);
    configureStepButton (*nextButton, true);

    // The folder opens through xdg-open with the path as one argument, never through a shell.
    openFolder = [] (const juce::File& folder) { cmn::UrlLauncher::startOpener (folder.getFullPathName()); };

    // The first build happens here; presetListChanged and presetLoaded rebuild the menu
    // afterwards.
    rebuildMenu();
    // The form only hands back names and the old path; the actual write always goes through
    // savePresetWithInfo.
    saveWindow.getContent().onSave = [this] (const PresetSaveInfo& info) { savePresetWithInfo (info); };
    saveWindow.getContent().showMessage = [] (juce::Component* host, const juce::String& message)
    { cmn::FullClientDialog::showMessage (host, message); };
    applyColours();
}

PresetsComp::~PresetsComp()
{
    // The toolbar was made with a reference to this bar, so it is destroyed first, while the bar
    // is still whole.
    actionToolbar.reset();
    look.reset();
}

juce::Component* PresetsComp::findDialogHost()
{
    return dialogHostFor (this);
}

void PresetsComp::rebuildMenu()
{
    // Refills the root in a fixed order: the action row and a separator, the preset entries, a
    // closing separator, then the shown name is refreshed to match the new menu.
    auto& root = *comboBox->getRootMenu();
    root.clear();
    if (actionToolbar != nullptr)
    {
        // Lays out the toolbar's children before the menu takes it as a custom item at the ideal
        // size.
        actionToolbar->resized();
        // Id -1 keeps the action row apart from the preset entries, whose ids are key + 1.
        root.addCustomItem (toolbarItemId, *actionToolbar, toolbarIdealWidth, toolbarIdealHeight, false);
        root.addSeparator();
    }
    // The returned next free id is not needed here.
    addPresetItems (0);
    root.addSeparator();
    updateDisplayedName();
}

int PresetsComp::addPresetItems (int lastId)
{
    // Collects one vendor's items. Named categories become submenus in std::map name order, and
    // items without a category stay at the vendor's top level.
    struct VendorGroup
    {
        std::map<juce::String, juce::PopupMenu> categories;
        juce::PopupMenu loose;

        void add (const kvb::Preset& preset, juce::PopupMenu::Item item)
        {
            if (preset.category.isNotEmpty())
                categories[preset.category].addItem (std::move (item));
            else
                loose.addItem (std::move (item));
        }

        // Category submenus come first, then the loose items, copied one by one through the
        // iterator.
        juce::PopupMenu build() const
        {
            juce::PopupMenu menu;
            for (const auto& [category, sub] : categories)
                menu.addSubMenu (category, sub, true);
            for (juce::PopupMenu::MenuItemIterator it (loose); it.next();)
                menu.addItem (juce::PopupMenu::Item (it.getItem()));
            return menu;
        }
    };

    // Every spelling of the maker's name joins one group, so that none of them hides another.
    VendorGroup maker;
    std::map<juce::String, VendorGroup> vendors;
    for (const auto& [key, preset] : presetManager.getPresets())
    {
        // A vendor that differs from makerName only in letter case still lands in maker, not in a
        // vendors entry of its own.
        auto& group = preset.vendor.equalsIgnoreCase (PresetManager::makerName) ? maker : vendors[preset.vendor];
        group.add (preset, makePresetItem (key, preset));
        // Ends one past the highest key: keys 0, 3 and 7 give 8. With no presets the passed-in
        // value comes back unchanged.
        lastId = juce::jmax (lastId, key + 1);
    }

    auto& root = *comboBox->getRootMenu();
    auto copyInto = [] (juce::PopupMenu& target, const juce::PopupMenu& source)
    {
        for (juce::PopupMenu::MenuItemIterator it (source); it.next();)
            target.addItem (juce::PopupMenu::Item (it.getItem()));
    };

    juce::PopupMenu userMenu;
    // Other vendors become submenus in name order. The group named exactly "User" is held back to
    // close the list.
    for (const auto& [vendor, group] : vendors)
    {
        if (vendor == "User")
            userMenu = group.build();
        else
            root.addSubMenu (vendor, group.build(), true);
    }

    // The maker's presets are flattened into the root after the vendor submenus, not put in a
    // submenu; an empty group adds nothing.
    if (const auto makerMenu = maker.build(); makerMenu.containsAnyActiveItems())
        copyInto (root, makerMenu);
    // User presets come last, set off by a separator and also flattened.
    if (userMenu.containsAnyActiveItems())
    {
        root.addSeparator();
        copyInto (root, userMenu);
    }
    return lastId;
}

void PresetsComp::loadLoosePreset (std::unique_ptr<kvb::Preset> preset)
{
    // The host may be null when the bar has no parent.
    presetManager.loadLoosePreset (std::move (preset), findDialogHost());
}

void PresetsComp::presetListChanged()
{
    rebuildMenu();
}

void PresetsComp::presetLoaded()
{
    // On the message thread the menu can be rebuilt directly.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        rebuildMenu();
        return;
    }

    // A JUCE thread that is asked to stop gives the lock up rather than wait for it; the
    // rebuild then follows on the message thread.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (lock.lockWasGained())
    {
        rebuildMenu();
        return;
    }
    // The lock was refused, so the rebuild is posted instead; the SafePointer skips it if the bar
    // was deleted before the message runs.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetsComp> (this)]
    {
        if (safe != nullptr)
            safe->rebuildMenu();
    });
}

void PresetsComp::presetLoadFailed()
{
    // After the menu or the search list that asked for the load has finished its callback.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetsComp> (this)]
    {
        // Shows nothing when the manager has no failure handler or the bar has no host by then.
        if (safe != nullptr && safe->presetManager.showFailureMessage != nullptr)
            if (auto* host = safe->findDialogHost())
                safe->presetManager.showFailureMessage (host, "Preset Load Failure\nUnable to load preset!");
    });
}

void PresetsComp::resized()
{
    auto area = getLocalBounds();
    const int h = area.getHeight();
    // Each step button is a square as tall as the bar, clamped to the width left. A 300x40 bar
    // gives two 40x40 buttons and a 220 px middle; a bar narrower than its height gives the first
    // button everything.
    prevButton->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), h)));
    nextButton->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), h)));
    comboBox->setBounds (area);
    // The name editor lies exactly over the combo box.
    nameEditor.setBounds (area);
    // paint draws from the combo box's bounds, so a new layout needs a repaint.
    repaint();
}

void PresetsComp::paint (juce::Graphics& g)
{
    auto r = comboBox->getBounds().toFloat();
    // Insets 2 px at top and bottom without going below zero height: a 40 px tall box draws a 36
    // px pill starting 2 px down.
    r = r.withY (r.getY() + 2.0f).withHeight (juce::jmax (0.0f, r.getHeight() - 4.0f));
    g.setColour (findColour (cmn::ColourKeys::selectedTabBackground).withAlpha ((juce::uint8) 128));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (findColour (cmn::ColourKeys::outline));
    g.drawRoundedRectangle (r, 8.0f, 1.0f);
}

void PresetsComp::applyColours()
{
    // Transparent background and outline let the rounded shape from paint show through the combo
    // box.
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    comboBox->setColour (juce::ComboBox::textColourId, findColour (cmn::ColourKeys::panelText));

    nameEditor.setColour (juce::TextEditor::backgroundColourId, findColour (cmn::ColourKeys::canvasBackground));
    nameEditor.setColour (juce::TextEditor::textColourId, findColour (cmn::ColourKeys::panelText));
    nameEditor.setColour (juce::TextEditor::highlightColourId, getLookAndFeel().findColour (juce::TextEditor::highlightColourId));
    nameEditor.setColour (juce::TextEditor::outlineColourId, findColour (cmn::ColourKeys::popupMenuOutline));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, findColour (cmn::ColourKeys::textEditorCaret));
    nameEditor.setColour (juce::CaretComponent::caretColourId, findColour (cmn::ColourKeys::textEditorCaret));
}

void PresetsComp::lookAndFeelChanged()
{
    applyColours();
    // Both windows and the toolbar are restyled here as well, so they follow the bar's look
    // change.
    saveWindow.lookAndFeelChanged();
    searchWindow.lookAndFeelChanged();
    if (actionToolbar != nullptr)
        actionToolbar->lookAndFeelChanged();
}

void PresetsComp::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PresetsComp::mouseExit (const juce::MouseEvent&)
{
    // Moving onto a child such as a step button still counts as over the bar, so that case skips
    // the repaint.
    if (! isMouseOver (true))
        repaint();
}

void PresetsComp::savePresetWithInfo (const PresetSaveInfo& info)
{
    const auto folder = presetManager.getUserPresetFolder();
    // With a usable user folder the save goes on at once. Otherwise the user first picks a folder,
    // and the save resumes in the callback unless the bar is gone; info is captured by value for
    // that.
    if (folder != juce::File() && folder.isDirectory())
    {
        saveWithOverwriteCheck (this, presetManager, info);
        return;
    }
    chooseUserPresetFolder ([safe = juce::Component::SafePointer<PresetsComp> (this), info]
    {
        if (safe != nullptr)
            saveWithOverwriteCheck (safe, safe->presetManager, info);
    });
}

void PresetsComp::saveWithOverwriteCheck (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                          const PresetSaveInfo& info)
{
    const auto target = manager.getPresetFilePath (manager.getUserVendorName(), info.category, info.name);
    // Writing an edited preset back to its own file replaces nothing the user did not choose.
    const bool ownFile = info.previousPath.isNotEmpty() && juce::File::isAbsolutePath (info.previousPath)
                         && juce::File (info.previousPath) == target;

    // Asks only when the target file exists, is not the edited preset's own file, and the bar
    // still has a parent. Otherwise, including when the bar is gone, it saves at once.
    if (target != juce::File() && target.existsAsFile() && ! ownFile && bar != nullptr && bar->getParentComponent() != nullptr)
    {
        // Result 1 is the OK button. The manager is captured by reference, so it must outlive the
        // dialog.
        cmn::FullClientDialog::showOkCancel (bar->findDialogHost(), overwriteQuestion,
                                             juce::ModalCallbackFunction::create ([bar, &manager, info] (int result)
                                             {
                                                 if (result == 1 && bar != nullptr)
                                                     commitSave (bar, manager, info);
                                             }),
                                             "Okay");
        return;
    }
    commitSave (bar, manager, info);
}

// The edited preset's old file goes only after the new one is written, and only when that is
// another file: a failed or declined save leaves the preset as it was.
void PresetsComp::commitSave (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager, const PresetSaveInfo& info)
{
    // A failure is reported over the editor, as the bar's own messages are: a box over the bar
    // alone would be squeezed into its 40 pixels.
    if (! manager.saveNewPreset (info.name, info.category, bar != nullptr ? bar->findDialogHost() : nullptr))
        return;
    // An empty or relative old path means there is nothing to remove.
    if (info.previousPath.isEmpty() || ! juce::File::isAbsolutePath (info.previousPath))
        return;

    const juce::File previous (info.previousPath);
    const auto written = manager.getPresetFilePath (manager.getUserVendorName(), info.category, info.name);
    // An equal path means the save overwrote the old file in place, so it stays; renaming A to B
    // writes B, then removes A.
    if (previous != written && previous.existsAsFile())
        manager.removeUserPresetFile (previous);
}

void PresetsComp::deleteCurrentPreset()
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return;
    auto* host = findDialogHost();
    // Without a host no question can be asked, so nothing is deleted.
    if (host == nullptr)
        return;

    const auto file = current->file;
    // Only an existing file with the manager's preset extension is offered for deletion; anything
    // else reports the file as missing.
    if (file == juce::File() || ! file.existsAsFile() || ! file.hasFileExtension (presetManager.getPresetFileExtension()))
    {
        cmn::FullClientDialog::showMessage (host, missingFileMessage);
        return;
    }

    cmn::FullClientDialog::showOkCancel (host, deleteQuestion,
                                         juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetsComp> (this), file] (int result)
                                         {
                                             // Cancel, or a bar deleted while the dialog was open,
                                             // leaves the file alone.
                                             if (result != 1 || safe == nullptr)
                                                 return;
                                             auto& m = safe->presetManager;
                                             if (! m.removeUserPresetFile (file))
                                             {
                                                 if (auto* h = safe->findDialogHost())
                                                     cmn::FullClientDialog::showMessage (h, missingFileMessage);
                                                 return;
                                             }
                                             // The default preset, when there is one, is then
                                             // loaded in place of the deleted one.
                                             if (auto* d = m.getDefaultPreset())
                                                 m.loadPreset (*d, nullptr);
                                         }),
                                         "Okay");
}

} // namespace gsc
