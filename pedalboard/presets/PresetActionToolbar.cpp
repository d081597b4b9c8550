/*
 * Implements the preset toolbar's row of glyph buttons for reset, save, save-as, open folder,
 * search and delete. Each click posts its action to the message queue; the posted call dismisses
 * open popup menus and then calls the member function through a SafePointer, so a toolbar
 * destroyed in between is skipped. Save and delete are visible only while the current preset's
 * vendor equals the user vendor, and that visibility is set only in resized. The actions reach the
 * owning PresetsComp's save window, search window, delete method and openFolder callback.
 */
#include "pedalboard/presets/PresetActionToolbar.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gsc
{
PresetsComp::PresetActionToolbar::PresetActionToolbar (PresetsComp& o)
    : owner (o), presetManager (o.presetManager)
{
    // Each button is owned through the unique_ptr returned by makeButton and added as a child
    // there.
    saveButton = makeButton ("(", "Save preset", &PresetActionToolbar::editAndSave);
    saveAsButton = makeButton (")", "Save preset as", &PresetActionToolbar::saveAsNew);
    deleteButton = makeButton ("L", "Delete preset", &PresetActionToolbar::deletePreset);
    openFolderButton = makeButton ("k", "Open Preset Folder", &PresetActionToolbar::openFolder);
    resetButton = makeButton ("9", "Reset do defaults", &PresetActionToolbar::reload);
    searchButton = makeButton ("A", "Search", &PresetActionToolbar::openSearch);
}

PresetsComp::PresetActionToolbar::~PresetActionToolbar()
{
    // Destroys the buttons explicitly, in reverse order of creation.
    searchButton.reset();
    resetButton.reset();
    openFolderButton.reset();
    deleteButton.reset();
    saveAsButton.reset();
    saveButton.reset();
}

std::unique_ptr<cmn::MainToolbarButton> PresetsComp::PresetActionToolbar::makeButton (const char* glyph, const char* tooltip,
                                                                                     void (PresetActionToolbar::*action)())
{
    auto button = std::make_unique<cmn::MainToolbarButton>();
    button->setButtonText (glyph);
    button->setTooltip (tooltip);
    button->glyphScale = 1.5f;
    // The click only posts: the menu finishes its own click handling first. Then the menu
    // closes (and only the menu: other instances' dialogs stay) and the action runs.
    button->onClick = [this, action]
    {
        // The SafePointer turns null if the toolbar is deleted before the posted call runs.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetActionToolbar> (this), action]
        {
            if (safe == nullptr)
                return;
            juce::PopupMenu::dismissAllActiveMenus();
            (safe.getComponent()->*action)();
        });
    };
    addAndMakeVisible (*button);
    return button;
}

bool PresetsComp::PresetActionToolbar::currentIsUserPreset() const
{
    const auto* current = presetManager.getCurrentPreset();
    // With no current preset this is false, which hides save and delete.
    return current != nullptr && current->vendor == presetManager.getUserVendorName();
}

void PresetsComp::PresetActionToolbar::resized()
{
    const int h = getHeight();
    // The area is the width minus sideInset on each side, never negative.
    auto area = juce::Rectangle<int> (sideInset, 0, juce::jmax (0, getWidth() - 2 * sideInset), h);
    // Example: a height of 30 gives 30-pixel square buttons separated by 10-pixel gaps.
    const int gap = h / 3;
    // The side is the smaller of the remaining width and the height, so once the width runs out
    // the buttons get zero width.
    auto square = [&area, h] (bool fromRight)
    {
        const int side = juce::jmin (area.getWidth(), h);
        const auto r = fromRight ? area.removeFromRight (side) : area.removeFromLeft (side);
        return r.withSizeKeepingCentre (side, side);
    };
    auto skipGap = [&area, gap] { area.removeFromLeft (juce::jmin (gap, area.getWidth())); };

    // From the left: reset, save (user presets only), save-as, folder, search; delete is pinned to
    // the right of what remains.
    const bool user = currentIsUserPreset();
    resetButton->setVisible (true);
    resetButton->setBounds (square (false));
    skipGap();
    saveButton->setVisible (user);
    if (user)
    {
        saveButton->setBounds (square (false));
        skipGap();
    }
    saveAsButton->setBounds (square (false));
    skipGap();
    openFolderButton->setBounds (square (false));
    skipGap();
    searchButton->setBounds (square (false));
    skipGap();
    deleteButton->setVisible (user);
    if (user)
        deleteButton->setBounds (square (true));
}

void PresetsComp::PresetActionToolbar::editAndSave()
{
    // Does nothing when no preset is current.
    const auto* p = presetManager.getCurrentPreset();
    if (p == nullptr)
        return;
    auto path = p->file.getFullPathName();
    // A preset without a file gets the manager's path built from its vendor, category and name.
    if (path.isEmpty())
        path = presetManager.getPresetFilePath (p->vendor, p->category, p->name).getFullPathName();
    // Passing the preset and its path prepares the window for overwriting it; saveAsNew passes
    // null and an empty path instead.
    owner.saveWindow.getContent().prepare (p, path);
    owner.saveWindow.show();
    // Focus is taken after show, once the window is up.
    owner.saveWindow.getContent().nameEditor.grabKeyboardFocus();
}

void PresetsComp::PresetActionToolbar::saveAsNew()
{
    owner.saveWindow.getContent().prepare (nullptr, {});
    owner.saveWindow.show();
    owner.saveWindow.getContent().nameEditor.grabKeyboardFocus();
}

void PresetsComp::PresetActionToolbar::deletePreset()
{
    owner.deleteCurrentPreset();
}

void PresetsComp::PresetActionToolbar::openFolder()
{
    const auto folder = presetManager.getUserPresetFolder();
    // An empty File, a folder that does not exist or an unset callback leaves the click without
    // effect.
    if (folder != juce::File() && folder.exists() && owner.openFolder != nullptr)
        owner.openFolder (folder);
}

void PresetsComp::PresetActionToolbar::reload()
{
    // Loads the current preset again through the manager, with null as the second argument;
    // nothing happens when no preset is current.
    if (const auto* p = presetManager.getCurrentPreset())
        presetManager.loadPreset (*p, nullptr);
}

void PresetsComp::PresetActionToolbar::openSearch()
{
    auto& content = owner.searchWindow.getContent();
    // Refreshed before showing, so the list reflects the current presets.
    content.refresh();
    // The height is capped at the editor's height minus the margin but never exceeds the default.
    // Example: editor 500, margin 100, default 600 gives 400; without an editor parent the default
    // is kept.
    int height = searchDefaultHeight;
    if (auto* editor = owner.findParentComponentOfClass<juce::AudioProcessorEditor>())
        height = juce::jmin (editor->getHeight() - searchEditorMargin, searchDefaultHeight);
    content.setBounds (content.getX(), content.getY(), content.getWidth(), height);
    owner.searchWindow.show();
    content.focusSearchField();
}

} // namespace gsc
