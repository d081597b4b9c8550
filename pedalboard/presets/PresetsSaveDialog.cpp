/*
 * Runs the naming form for saving a preset. prepare switches it between a new preset and an edit
 * and fills in the fields. confirm checks the name, passes a PresetSaveInfo to onSave and hides
 * the window by hiding the parent. Styling is redone whenever the look changes.
 */
#include "pedalboard/presets/PresetsSaveDialog.h"

#include "framework/resources/Themes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gsc
{
PresetsSaveDialog::PresetsSaveDialog()
{
    setName ("Save preset");
    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &categoryLabel, &nameEditor, &categoryEditor,
                                                             &publicToggle, &okButton, &cancelButton })
        addAndMakeVisible (c);
    // Cancel only hides the window; onSave is not called.
    cancelButton.onClick = [this] { hideWindow(); };
    // A handler until prepare replaces it with one that carries the edited file's path.
    okButton.onClick = [this] { confirm ({}); };
    style();
    setSize (defaultWidth, defaultHeight);
}

void PresetsSaveDialog::prepare (const kvb::Preset* preset, const juce::String& path)
{
    // A null preset means a new preset; any other preset is being edited.
    isNew = preset == nullptr;
    const juce::String title = isNew ? "Preset Saving" : "Preset Editing";
    setName (title);
    // The enclosing window's title follows the mode.
    if (auto* parent = getParentComponent())
        parent->setName (title);

    nameEditor.setText (isNew ? juce::String ("MyPreset") : preset->name, false);
    categoryEditor.setText (isNew ? juce::String() : preset->category, false);
    // Public starts unchecked on every prepare.
    publicToggle.setToggleState (false, juce::dontSendNotification);
    // The edited preset's file goes with the result; the receiver removes it only once the
    // preset is safely written elsewhere, so a failed or declined save loses nothing.
    previousPath = isNew ? juce::String() : path;
    okButton.onClick = [this, path] { confirm (path); };
}

void PresetsSaveDialog::confirm (const juce::String&)
{
    const auto name = nameEditor.getText();
    // An empty name shows a message and keeps the window open. A name of only spaces is not empty
    // and passes.
    if (name.isEmpty())
    {
        // Uses the same host rule as the bar: the plug-in editor, else the direct parent.
        juce::Component* host = findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (host == nullptr)
            host = getParentComponent();
        if (host != nullptr && showMessage != nullptr)
            showMessage (host, "Preset name must not be empty");
        return;
    }

    const PresetSaveInfo info { name, categoryEditor.getText(), publicToggle.getToggleState(), previousPath };
    jassert (onSave != nullptr);
    if (onSave != nullptr)
        onSave (info);
    // Hides right after onSave returns, even though the save itself may still ask a question or
    // fail.
    hideWindow();
}

// The form sits inside a window component, so hiding that parent hides the whole window.
void PresetsSaveDialog::hideWindow()
{
    if (auto* parent = getParentComponent())
        parent->setVisible (false);
}

void PresetsSaveDialog::style()
{
    auto styleLabel = [] (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setName (text);
        label.setEditable (false);
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
        label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
        // Both labels here have text, so both are set to bottom left.
        label.setJustificationType (text.isNotEmpty() ? juce::Justification::bottomLeft : juce::Justification::centred);
    };
    styleLabel (nameLabel, "Name:");
    styleLabel (categoryLabel, "Category:");

    // The highlight comes from the look and feel rather than the theme keys.
    const auto defaultHighlight = getLookAndFeel().findColour (juce::TextEditor::highlightColourId);
    for (auto* editor : { &nameEditor, &categoryEditor })
    {
        editor->setMultiLine (false, false);
        editor->setJustification (juce::Justification::centred);
        editor->setColour (juce::TextEditor::backgroundColourId, findColour (cmn::ColourKeys::canvasBackground));
        editor->setColour (juce::TextEditor::textColourId, findColour (cmn::ColourKeys::canvasText));
        editor->setColour (juce::TextEditor::highlightColourId, defaultHighlight);
        editor->setColour (juce::TextEditor::outlineColourId, findColour (cmn::ColourKeys::popupMenuOutline));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, findColour (cmn::ColourKeys::textEditorCaret));
        editor->setColour (juce::CaretComponent::caretColourId, findColour (cmn::ColourKeys::textEditorCaret));
        // Recolours text already in the editor, which the colour ids alone leave as it was.
        editor->applyColourToAllText (findColour (cmn::ColourKeys::canvasText));
    }
}

void PresetsSaveDialog::lookAndFeelChanged()
{
    style();
}

void PresetsSaveDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (cmn::ColourKeys::sidebarBackground));
}

void PresetsSaveDialog::resized()
{
    auto area = getLocalBounds();
    // Lays out from the bottom up. In the default 400x200 form, the 8 px margin leaves 192, the
    // buttons take y 164 to 192, and the four 32 px rows fill y 0 to 128.
    area.removeFromBottom (juce::jmin (area.getHeight(), bottomMargin));
    auto buttons = area.removeFromBottom (juce::jmin (area.getHeight(), buttonRowHeight));
    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &categoryLabel, &categoryEditor })
        c->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), rowHeight)));

    const int w = getWidth();
    // OK takes the left half less the gap: at 400 wide, OK spans x 0 to 195 and Cancel spans x 205
    // to 400.
    const int left = juce::jmin (w, juce::roundToInt (w * 0.5));
    auto okArea = buttons.removeFromLeft (left);
    okButton.setBounds (okArea.withTrimmedRight (juce::jmin (left, buttonGap)));
    cancelButton.setBounds (buttons.withTrimmedLeft (juce::jmin (buttons.getWidth(), buttonGap)));
}

} // namespace gsc
