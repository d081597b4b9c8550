/*
 * A preset selector: a combo box whose popup menu lists the manager's presets by vendor and
 * category, followed by commands for reset, save, delete, copy, paste, loading from a file and
 * choosing the user folder. The component listens to the manager and rebuilds the whole menu
 * whenever the list changes or a load happens. The shown name is rebuilt asynchronously on the
 * message thread. A hidden text editor over the combo box takes the name for "Save Preset As".
 * File choosers and dialogs run asynchronously, and their callbacks hold weak references so that
 * they do nothing once the component is gone.
 */
#include "plugin_base/presets/PresetsComp.h"

#include "plugin_base/io/BoundedXml.h"

namespace kvb
{
PresetsComp::PresetComboBox::PresetComboBox (const juce::String& name, PresetManager& m)
    : juce::ComboBox (name), manager (m)
{
}

// Keys with Shift, Ctrl or Alt are passed on so that shortcuts reach other handlers. The arrow
// keys replace ComboBox's own handling: instead of moving through item IDs, they step through the
// manager's presets.
bool PresetsComp::PresetComboBox::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (key == juce::KeyPress::returnKey)
    {
        if (! isPopupActive())
            showPopup();
        return true;
    }
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::upKey)
    {
        manager.selectRelativePreset (false);
        return true;
    }
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::downKey)
    {
        manager.selectRelativePreset (true);
        return true;
    }
    return false;
}

PresetsComp::PresetsComp (PresetManager& m)
    : manager (m)
{
    // Removing first leaves at most one registration of this component.
    manager.removeListener (this);
    manager.addListener (this);

    comboBox = std::make_unique<PresetComboBox> (juce::String(), manager);
    comboBox->setName ("Preset Manager");
    comboBox->setDescription ("Preset Manager");
    comboBox->setTooltip ("Use this menu to save and load plugin presets");

    setColour (backgroundColourId, juce::Colour (0xff808080));
    setColour (textColourId, juce::Colour (0xffffffff));
    setColour (highlightColourId, juce::Colour (0xff00ffff));

    addAndMakeVisible (*comboBox);
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00ffffff));
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00ffffff));
    comboBox->setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    comboBox->setJustificationType (juce::Justification::centred);
    comboBox->setTextWhenNothingSelected (noPresetText);

    // The menu is built before the name is asked for, and the name itself only arrives after the
    // asynchronous update.
    rebuildWithBuilders();

    addChildComponent (nameEditor);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff00ffff));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff00ffff));
    nameEditor.setFont (juce::Font (16.0f, juce::Font::bold));
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centred);

    updateDisplayedName();
}

PresetsComp::~PresetsComp()
{
    manager.removeListener (this);
    // Cancels a queued name update, which would otherwise touch the combo box that is reset below.
    cancelPendingUpdate();
    fileChooser.reset();
    nextButton.reset();
    prevButton.reset();
    comboBox.reset();
}

// IDs run on from each builder to the next. Preset items use key + 1, so with keys 0, 1 and
// 1000000 the presets end at 1000001 and "Reset" gets 1000002; command IDs never collide with
// preset IDs.
void PresetsComp::rebuildWithBuilders()
{
    comboBox->getRootMenu()->clear();
    auto id = addPresetItems (0);
    id = addEditItems (id);
    id = addClipboardItems (id);
    addFolderItems (id);
}

// With no current preset, or an invalid one, the name is empty. A dirty state appends "*", so
// "Lead" becomes "Lead*", and a dirty state with no preset shows just "*".
juce::String PresetsComp::makeDisplayedName() const
{
    juce::String name;
    if (auto* p = manager.getCurrentPreset(); p != nullptr && p->isValid())
        name = p->name;
    if (manager.isDirty())
        name << "*";
    return name;
}

// The name is built here, on the message thread: the state change that asks for it may come from
// the audio thread, which must not touch a shared string.
void PresetsComp::updateDisplayedName()
{
    triggerAsyncUpdate();
}

void PresetsComp::handleAsyncUpdate()
{
    displayedName = makeDisplayedName();
    // Setting the text only when it differs avoids needless repaints, and dontSendNotification
    // keeps the change from being reported as a selection.
    if (comboBox->getText() != displayedName)
        comboBox->setText (displayedName, juce::dontSendNotification);
}

void PresetsComp::presetListChanged()
{
    rebuildWithBuilders();
}

void PresetsComp::presetStateChanged()
{
    updateDisplayedName();
}

// The menu is rebuilt as well, because the "Save Preset" and "Delete Preset" entries depend on
// which preset is now current.
void PresetsComp::presetLoaded()
{
    updateDisplayedName();
    presetListChanged();
}

void PresetsComp::configureStepButton (juce::Button& button, bool isNext)
{
    if (auto* drawable = dynamic_cast<juce::DrawableButton*> (&button))
        if (drawable->getStyle() != juce::DrawableButton::ImageOnButtonBackground)
            drawable->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);

    addAndMakeVisible (button);
    // A click then leaves keyboard focus where it was.
    button.setWantsKeyboardFocus (false);
    const juce::String text = juce::String ("Go to ") + (isNext ? "next" : "previous") + " preset";
    button.setTitle (text);
    button.setTooltip (text);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    button.onClick = [this, isNext] { manager.selectRelativePreset (isNext); };
}

// Each step button takes up to stepButtonWidth from its edge, never more than the width left. The
// rest is inset by 2 pixels per side and clamped at zero: a leftover width of 3 gives 0. The combo
// box and the name editor share these bounds, so the editor covers the combo box while shown.
void PresetsComp::resized()
{
    auto area = getLocalBounds();
    if (prevButton != nullptr)
        prevButton->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), stepButtonWidth)));
    if (nextButton != nullptr)
        nextButton->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), stepButtonWidth)));
    const auto inner = juce::Rectangle<int> (area.getX() + 2, area.getY(), juce::jmax (0, area.getWidth() - 4), area.getHeight());
    comboBox->setBounds (inner);
    nameEditor.setBounds (inner);
    repaint();
}

void PresetsComp::paint (juce::Graphics& g)
{
    // The component's own colours are copied to the popup menu and the editor on every paint, so a
    // colour set on this component later still reaches them.
    comboBox->setColour (juce::PopupMenu::backgroundColourId, findColour (backgroundColourId));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, findColour (backgroundColourId));
    comboBox->setColour (juce::PopupMenu::textColourId, findColour (textColourId));
    nameEditor.setColour (juce::TextEditor::textColourId, findColour (textColourId));
    nameEditor.setColour (juce::TextEditor::highlightColourId, findColour (highlightColourId));
    nameEditor.setColour (juce::TextEditor::outlineColourId, findColour (highlightColourId));

    g.setColour (findColour (backgroundColourId));
    // The background is inset 22 pixels on each side: a width of 200 gives a rounded box from x 22
    // with width 156.
    g.fillRoundedRectangle (juce::Rectangle<float> (22.0f, 0.0f, (float) juce::jmax (0, getWidth() - 44), (float) juce::jmax (0, getHeight())), 5.0f);
}

// The item takes the next ID and returns it for the following builder. Its action first checks the
// weak reference, so a menu firing after the component is deleted does nothing. It then queues a
// name refresh before running the command.
int PresetsComp::addMenuItem (juce::PopupMenu& menu, int lastId, const juce::String& text, std::function<void()> command)
{
    juce::PopupMenu::Item item (text);
    item.itemID = lastId + 1;
    item.isEnabled = true;
    item.action = [safe = juce::WeakReference<PresetsComp> (this), command = std::move (command)]
    {
        if (safe == nullptr)
            return;
        safe->updateDisplayedName();
        command();
    };
    menu.addItem (std::move (item));
    return lastId + 1;
}

// The entry names its preset by key and uid, not by address: a rescan while the menu is open
// replaces the map's records, and the key may then belong to another preset.
juce::PopupMenu::Item PresetsComp::makePresetItem (int key, const Preset& preset)
{
    juce::PopupMenu::Item item (preset.name);
    // Item IDs must not be zero, so key 0 becomes ID 1.
    item.itemID = key + 1;
    item.isEnabled = true;
    item.action = [safe = juce::WeakReference<PresetsComp> (this), key, uid = preset.uid]
    {
        if (safe == nullptr)
            return;
        safe->updateDisplayedName();
        const auto& presets = safe->manager.getPresets();
        // The preset is loaded only if the key still holds the same uid. Passing no undo manager
        // makes the load an undo step of the parameter tree's manager.
        if (auto it = presets.find (key); it != presets.end() && it->second.uid == uid)
            safe->manager.loadPreset (it->second, nullptr);
    };
    return item;
}

// Vendors and categories come out in the std::map's string order. Presets inside a category keep
// key order. Uncategorised presets follow the category submenus, sorted by name, with stable_sort
// keeping key order among equal names. An empty map returns lastId unchanged.
int PresetsComp::addPresetItems (int lastId)
{
    struct VendorGroup
    {
        std::map<juce::String, juce::PopupMenu> categories;
        std::vector<juce::PopupMenu::Item> loose;
    };
    std::map<juce::String, VendorGroup> vendors;

    for (const auto& [key, preset] : manager.getPresets())
    {
        auto item = makePresetItem (key, preset);
        auto& group = vendors[preset.vendor];
        if (preset.category.isNotEmpty())
            group.categories[preset.category].addItem (std::move (item));
        else
            group.loose.push_back (std::move (item));
        lastId = juce::jmax (lastId, key + 1);
    }

    for (auto& [vendor, group] : vendors)
    {
        juce::PopupMenu menu;
        for (auto& [category, sub] : group.categories)
            menu.addSubMenu (category, sub);
        std::stable_sort (group.loose.begin(), group.loose.end(),
                          [] (const juce::PopupMenu::Item& a, const juce::PopupMenu::Item& b) { return a.text < b.text; });
        for (auto& item : group.loose)
            menu.addItem (std::move (item));
        comboBox->getRootMenu()->addSubMenu (vendor, menu, true);
    }
    return lastId;
}

int PresetsComp::addEditItems (int lastId)
{
    auto& menu = *comboBox->getRootMenu();
    menu.addSeparator();
    // "Reset" reloads the current preset's stored state as a normal, undoable load, discarding
    // edits.
    lastId = addMenuItem (menu, lastId, "Reset", [this]
    {
        if (auto* p = manager.getCurrentPreset())
            manager.loadPreset (*p, nullptr);
    });
    lastId = addMenuItem (menu, lastId, "Save Preset As", [this] { showNameEditor(); });

    const auto* current = manager.getCurrentPreset();
    // "Save Preset" appears only for a user-vendor preset whose file existed when the menu was
    // built. Its action looks up the current preset again at click time.
    if (current != nullptr && current->vendor == manager.getUserVendorName() && current->file.existsAsFile())
        lastId = addMenuItem (menu, lastId, "Save Preset", [this]
        {
            if (auto* p = manager.getCurrentPreset())
                saveUnderName (p->file.getRelativePathFrom (manager.getUserPresetFolder()));
        });
    // This is shown for any preset with a file; deleteCurrentPreset checks whether the file is
    // usable.
    if (current != nullptr && current->file != juce::File())
        lastId = addMenuItem (menu, lastId, "Delete Preset", [this] { deleteCurrentPreset(); });
    return lastId;
}

int PresetsComp::addClipboardItems (int lastId)
{
    auto& menu = *comboBox->getRootMenu();
    menu.addSeparator();
    lastId = addMenuItem (menu, lastId, "Copy Current Preset", [this]
    {
        // Without a current preset nothing is copied and the clipboard keeps its contents.
        if (auto xml = manager.getCurrentPresetXml())
            juce::SystemClipboard::copyTextToClipboard (xml->toString());
    });
    lastId = addMenuItem (menu, lastId, "Paste Preset", [this] { pastePreset (juce::SystemClipboard::getTextFromClipboard()); });
    lastId = addMenuItem (menu, lastId, "Load Preset From File", [this] { browseForPresetFile(); });
    return lastId;
}

void PresetsComp::pastePreset (const juce::String& text)
{
    // Empty text, and text that does not parse as XML, are dropped silently. Only parsed XML that
    // gives no valid preset shows the failure dialog.
    if (text.isEmpty())
        return;
    if (auto xml = BoundedXml::parse (text))
        loadLoosePreset (Preset::createFromXml (xml.get()));
}

int PresetsComp::addFolderItems (int lastId)
{
    auto& menu = *comboBox->getRootMenu();
    menu.addSeparator();
    // The entry appears only if the folder is a directory when the menu is built. The action
    // checks again and also needs an openFolder handler.
    if (manager.getUserPresetFolder().isDirectory())
        lastId = addMenuItem (menu, lastId, "Go to Preset Folder...", [this]
        {
            const auto folder = manager.getUserPresetFolder();
            if (folder != juce::File() && folder.exists() && openFolder != nullptr)
                openFolder (folder);
        });
    lastId = addMenuItem (menu, lastId, "Choose Preset Folder...", [this] { chooseUserPresetFolder (nullptr); });
    return lastId;
}

juce::String PresetsComp::legalFileName (const juce::String& typed)
{
    // "../Lead" loses its separator and becomes "..Lead", and the trimming then leaves "Lead".
    // Leading and trailing dots and spaces are removed, so "..." becomes empty.
    return juce::File::createLegalFileName (typed).trim().trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
}

// The save is dropped when there is no usable folder. relativeName may include subfolders.
void PresetsComp::saveUnderName (const juce::String& relativeName)
{
    const auto folder = manager.getUserPresetFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return;
    manager.saveCurrentStateAs (folder.getChildFile (relativeName));
}

void PresetsComp::showNameEditor()
{
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.setText ("MyPreset", true);
    nameEditor.grabKeyboardFocus();
    // The default text is selected so that typing replaces it.
    nameEditor.setHighlightedRegion ({ 0, 100 });

    auto close = [this]
    {
        nameEditor.setVisible (false);
        updateDisplayedName();
    };
    nameEditor.onReturnKey = [this] { commitNameEditor(); };
    // Escape and focus loss both hide the editor without saving; only Return commits.
    nameEditor.onEscapeKey = close;
    nameEditor.onFocusLost = close;
}

void PresetsComp::commitNameEditor()
{
    nameEditor.setVisible (false);
    // The typed text becomes one file name in the preset folder: separators and "../" would
    // otherwise carry the file elsewhere.
    const auto name = legalFileName (nameEditor.getText());
    // A name that becomes empty after cleaning saves nothing.
    if (name.isEmpty())
    {
        updateDisplayedName();
        return;
    }
    const auto fileName = name + manager.getPresetFileExtension();

    const auto folder = manager.getUserPresetFolder();
    if (folder != juce::File() && folder.isDirectory())
    {
        saveUnderName (fileName);
        return;
    }
    // With no usable folder, the user is asked for one first. If the chooser is cancelled,
    // saveUnderName still finds no usable folder and drops the save.
    chooseUserPresetFolder ([safe = juce::WeakReference<PresetsComp> (this), fileName]
    {
        if (safe != nullptr)
            safe->saveUnderName (fileName);
    });
}

juce::Component* PresetsComp::dialogParent()
{
    return getTopLevelComponent();
}

void PresetsComp::deleteCurrentPreset()
{
    const auto* current = manager.getCurrentPreset();
    if (current == nullptr)
        return;

    // The file is copied now because the preset pointer may dangle by the time the dialog answers,
    // if a rescan changes the map.
    const auto file = current->file;
    auto unusable = [this] (const juce::File& f)
    { return f == juce::File() || ! f.existsAsFile() || ! f.hasFileExtension (manager.getPresetFileExtension()); };

    auto refuse = []
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Preset Deletion")
                                          .withMessage ("Unable to find preset file!")
                                          .withButton ("OK"),
                                      nullptr);
    };
    // This first check only decides whether to ask. deletePresetFile checks again at confirmation,
    // against the user folder and the extension.
    if (unusable (file))
    {
        refuse();
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Preset Deletion")
                                      .withMessage ("Are you sure you want to delete this preset? This operation cannot be undone.")
                                      .withButton ("OK")
                                      .withButton ("Cancel"),
                                  [safe = juce::WeakReference<PresetsComp> (this), file, refuse] (int result)
                                  {
                                      // Any result other than 1, or a component that is already
                                      // gone, deletes nothing.
                                      if (result != 1 || safe == nullptr)
                                          return;
                                      auto& m = safe->manager;
                                      if (! m.deletePresetFile (file))
                                      {
                                          refuse();
                                          return;
                                      }
                                      // The default preset, if any, is loaded before the rescan so
                                      // that the current preset no longer names the deleted file.
                                      // The rescan then removes its entry from the map.
                                      if (auto* d = m.getDefaultPreset())
                                          m.loadPreset (*d, nullptr);
                                      m.rescanPresets (m.getUserPresetFolder());
                                  });
}

void PresetsComp::browseForPresetFile()
{
    // The chooser is kept as a member because an async chooser must outlive its dialog. A new
    // chooser replaces any earlier one.
    fileChooser = std::make_shared<juce::FileChooser> ("Load Preset", manager.getUserPresetFolder(),
                                                       "*" + manager.getPresetFileExtension(), false, false,
                                                       getTopLevelComponent());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::WeakReference<PresetsComp> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (safe == nullptr || chooser.getResults().isEmpty())
                                      return;
                                  // An unreadable file gives an invalid preset, which leads to the
                                  // failure dialog.
                                  safe->loadLoosePreset (std::make_unique<Preset> (Preset::fromFile (chooser.getResult())));
                              });
}

void PresetsComp::chooseUserPresetFolder (std::function<void()> onDone)
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    fileChooser = std::make_shared<juce::FileChooser> ("Choose User Preset Folder", start, juce::String(), false, false, nullptr);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safe = juce::WeakReference<PresetsComp> (this), onDone] (const juce::FileChooser& chooser)
                              {
                                  if (safe == nullptr)
                                      return;
                                  // Cancelling passes an empty File to the manager, and onDone
                                  // still runs.
                                  safe->manager.setUserPresetFolder (chooser.getResults().isEmpty() ? juce::File() : chooser.getResult());
                                  if (onDone != nullptr)
                                      onDone();
                              });
}

void PresetsComp::loadLoosePreset (std::unique_ptr<Preset> preset)
{
    // Only a valid preset reaches the manager. Its own loadLoosePreset result is not used here.
    if (preset != nullptr && preset->isValid())
    {
        manager.loadLoosePreset (std::move (preset));
        return;
    }
    // The dialog is posted so that it opens after the current menu or chooser callback returns.
    // The lambda captures nothing, so it still works if the component is gone by then.
    juce::MessageManager::callAsync ([] { showLoadFailure(); });
}

void PresetsComp::showLoadFailure()
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Preset Load Failure")
                                      .withMessage ("Unable to load preset!")
                                      .withButton ("OK"),
                                  nullptr);
}

} // namespace kvb
