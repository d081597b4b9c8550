/*
 * Shows the preset search: a text field whose every change queries a PresetSearchIndex, a list of
 * ranked rows and a count line. Results become Rows holding a preset key and the uid seen when the
 * index was built, and ResultsListModel resolves each row against the live preset map on every
 * paint and selection. A key now held by another preset therefore shows an empty row and loads
 * nothing. Preset list changes lead to an asynchronous rebuild and a rerun of the current query,
 * and the window hears the field's keys first to walk, load and close.
 */
#include "pedalboard/presets/PresetSearchWindow.h"

#include "framework/dialogs/FloatingWindow.h"
#include "framework/look/HostedKeyboardFocus.h"

#include "framework/resources/Fonts.h"
#include "framework/resources/Themes.h"

namespace gsc
{
namespace
{
/** The result list with the column lines and a frame that shows the keyboard focus. */
class ResultListBox : public juce::ListBox
{
public:
    void paintOverChildren (juce::Graphics& g) override
    {
        // The column lines fall at the x positions of paintListBoxItem's columns: at width 600,
        // 149 and 488. They are skipped for an empty list, while the frame is always drawn and
        // changes colour with focus inside the list.
        const int w = getWidth(), h = getHeight();
        if (auto* rows = getModel(); rows != nullptr && rows->getNumRows() > 0)
        {
            g.setColour (findColour (cmn::ColourKeys::popupMenuOutline).withAlpha ((juce::uint8) 102));
            g.fillRect (w / 4 - 1, 0, 1, h);
            g.fillRect (w - (w - w / 4) / 4, 0, 1, h);
        }
        g.setColour (findColour (hasKeyboardFocus (true) ? cmn::ColourKeys::toolbarActiveText : cmn::ColourKeys::popupMenuOutline));
        g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, (float) (w - 2), (float) (h - 2)), 5.0f, 2.0f);
    }
    // Repaints so the frame colour follows the focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
};
} // namespace

PresetSearchWindow::ResultsListModel::ResultsListModel (PresetSearchWindow& w, std::vector<Row> r)
    : owner (w), rows (std::move (r))
{
}

int PresetSearchWindow::ResultsListModel::getNumRows()
{
    return (int) rows.size();
}

const kvb::Preset* PresetSearchWindow::ResultsListModel::resolve (int row) const
{
    // Null for rows out of range, for keys no longer in the map, and for keys whose preset now has
    // another uid.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return nullptr;
    const auto& presets = owner.presetManager.getPresets();
    const auto it = presets.find (rows[(size_t) row].key);
    return it != presets.end() && it->second.uid == rows[(size_t) row].uid ? &it->second : nullptr;
}

void PresetSearchWindow::ResultsListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;
    const auto line = owner.findColour (cmn::ColourKeys::outline);
    if (selected)
    {
        // The look's highlight, as on a menu's chosen item.
        g.setColour (owner.findColour (cmn::ColourKeys::popupMenuBackgroundActive));
        g.fillAll();
    }
    // Each row draws its top line and the last also its bottom one, so no line is doubled between
    // rows.
    g.setColour (line.withAlpha ((juce::uint8) 102));
    g.fillRect (0, 0, w, 1);
    if (row == (int) rows.size() - 1)
        g.fillRect (0, h - 1, w, 1);

    const auto* preset = resolve (row);
    // A row whose preset is gone keeps its lines and highlight but shows no text.
    if (preset == nullptr)
        return;
    g.setFont (15.0f);
    g.setColour (owner.findColour (cmn::ColourKeys::panelText));
    // Vendor gets a quarter, category a quarter of the rest and name the middle: at width 600,
    // 150, 112 and 338 pixels.
    const int q = w / 4, q2 = (w - q) / 4;
    g.drawFittedText (preset->vendor, 2, 0, juce::jmax (0, q - 4), juce::jmax (0, h), juce::Justification::centred, 2);
    g.drawFittedText (preset->category, w - q2 + 2, 0, juce::jmax (0, q2 - 4), h, juce::Justification::centred, 2);
    g.drawFittedText (preset->name, q + 2, 0, juce::jmax (0, w - q - q2 - 4), h, juce::Justification::centred, 2);
}

void PresetSearchWindow::ResultsListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void PresetSearchWindow::ResultsListModel::returnKeyPressed (int row)
{
    // Nothing loads when the row no longer resolves or no handler is set.
    if (auto* preset = resolve (row); preset != nullptr && onSelect != nullptr)
        onSelect (preset);
}

PresetSearchWindow::PresetSearchWindow (kvb::PresetManager& manager)
    : presetManager (manager)
{
    setName ("Preset search");
    // The index stays empty until refresh builds it.
    index.reset (100);
    look = cmn::KvLook::getInstance();

    searchField.backgroundColourKey = cmn::ColourKeys::sidebarBackgroundActive;
    searchField.setTextToShowWhenEmpty ("Type to search in presets",
                                        findColour (cmn::ColourKeys::sidebarText).withAlpha ((juce::uint8) 128));
    searchField.onTextChange = [this] { updateResults (searchField.getText()); };
    // As key listener, keyPressed sees the field's keys before the field does.
    searchField.addKeyListener (this);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setBorder ({ 1, 23, 5, 1 });
    addAndMakeVisible (searchField);

    resultList = std::make_unique<ResultListBox>();
    resultList->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    resultList->setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    resultList->setOutlineThickness (1);
    resultList->setRowHeight (rowHeight);
    addAndMakeVisible (*resultList);

    foundLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    foundLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    foundLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (foundLabel);

    // Applies the field colours once at construction.
    lookAndFeelChanged();
    presetManager.addListener (this);
    setSize (defaultWidth, defaultHeight);
}

PresetSearchWindow::~PresetSearchWindow()
{
    // Stops listening first so no new update is triggered, then drops any pending one, and
    // detaches the model before members are destroyed.
    presetManager.removeListener (this);
    cancelPendingUpdate();
    searchField.removeKeyListener (this);
    resultList->setModel (nullptr);
}

void PresetSearchWindow::rebuildIndex()
{
    index.rebuild (presetManager);
    // Rebuilt from the map the index just read, so every indexed key has the uid seen at that
    // moment.
    indexedUids.clear();
    for (const auto& [key, preset] : presetManager.getPresets())
        indexedUids.emplace (key, preset.uid);
}

void PresetSearchWindow::refresh()
{
    rebuildIndex();
    searchField.setText ({}, true);
    // An empty query has no tokens, so this shows no rows and a count of 0.
    updateResults ({});
}

void PresetSearchWindow::updateResults (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    std::vector<Row> rows;
    // sizeInBytes counts the terminating null, hence the − 1; results keep their best-first order.
    for (const auto& result : index.query ({ utf8.getAddress(), utf8.sizeInBytes() - 1 }))
    {
        const auto uid = indexedUids.find (result.presetKey);
        const auto& presets = presetManager.getPresets();
        const auto it = presets.find (result.presetKey);
        // A result becomes a row only while its key is in both maps with the recorded uid.
        if (uid != indexedUids.end() && it != presets.end() && it->second.uid == uid->second)
            rows.push_back ({ result.presetKey, uid->second });
    }

    auto model = std::make_unique<ResultsListModel> (*this, std::move (rows));
    model->onSelect = [this] (const kvb::Preset* preset)
    {
        if (preset != nullptr)
            presetManager.loadPreset (*preset, nullptr);
    };
    // The list is switched to the new model before the assignment frees the old one, so it never
    // points at a freed model.
    resultList->setModel (model.get());
    resultsModel = std::move (model);
    resultList->updateContent();
    resultList->repaint();
    foundLabel.setText ("Found: " + juce::String (resultsModel->getNumRows()) + " preset(s)", juce::dontSendNotification);
}

void PresetSearchWindow::focusSearchField()
{
    cmn::HostedKeyboardFocus::request (searchField);
}

bool PresetSearchWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Combinations with any modifier except Shift are left to other handlers.
    if (key.getModifiers().isAnyModifierKeyDown() && ! key.getModifiers().isShiftDown())
        return false;
    const int rows = resultsModel != nullptr ? resultsModel->getNumRows() : 0;
    const int selected = resultList->getSelectedRow();
    if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::upKey))
    {
        if (rows == 0)
            return true;
        const int step = key.isKeyCode (juce::KeyPress::downKey) ? 1 : -1;
        // With nothing selected, Down picks the first row and Up the last; otherwise the move is
        // clamped, so Down on the last of 5 rows stays at row 4.
        const int row = selected < 0 ? (step > 0 ? 0 : rows - 1) : juce::jlimit (0, rows - 1, selected + step);
        resultList->selectRow (row);
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (resultsModel != nullptr && selected >= 0)
            resultsModel->returnKeyPressed (selected);
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // Inside a floating window the whole window hides; otherwise only this component does.
        if (auto* window = findParentComponentOfClass<cmn::FloatingWindowBase>())
            window->setVisible (false);
        else
            setVisible (false);
        return true;
    }
    return false;
}

// A rescan replaces the map's records and may give their keys to other presets: the index is
// built again and the query run again, once the change has settled on the message thread.
void PresetSearchWindow::presetListChanged()
{
    triggerAsyncUpdate();
}

void PresetSearchWindow::handleAsyncUpdate()
{
    // Nothing to do before the first refresh has built an index.
    if (indexedUids.empty() && index.getDocuments().empty())
        return;
    rebuildIndex();
    updateResults (searchField.getText());
}

void PresetSearchWindow::lookAndFeelChanged()
{
    // The transparent background lets the rounded rectangle from paint show; applyColourToAllText
    // recolours text already typed.
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    searchField.setColour (juce::TextEditor::textColourId, findColour (cmn::ColourKeys::sidebarText));
    searchField.applyColourToAllText (findColour (cmn::ColourKeys::sidebarText));
}

void PresetSearchWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (cmn::ColourKeys::sidebarBackground));
    g.setColour (findColour (cmn::ColourKeys::sidebarBackgroundActive));
    g.fillRoundedRectangle (searchField.getBounds().toFloat().reduced (6.0f, 4.0f), 5.0f);
}

void PresetSearchWindow::paintOverChildren (juce::Graphics& g)
{
    // The field's 23-pixel left border keeps typed text clear of this glyph.
    cmn::drawIconGlyph (g, "A", { 2, 1, 32, 32 }, findColour (cmn::ColourKeys::sidebarText), 12);
}

void PresetSearchWindow::resized()
{
    // Field strip of up to 30, a gap of up to 4, the list, and a footer of up to 20, with jmin and
    // jmax keeping sizes non-negative. At height 400 the field is 26 high at y 2, the list 346
    // high at y 34 and the label 18 high at y 381.
    const int w = getWidth(), h = getHeight();
    const int footer = juce::jmin (h, 20);
    const int r = h - footer;
    const int t = juce::jmin (r, 30);
    searchField.setBounds (5, 2, juce::jmax (0, w - 10), juce::jmax (0, t - 4));
    const int g = juce::jmin (r - t, 4);
    resultList->setBounds (4, t + g, juce::jmax (0, w - 8), juce::jmax (0, r - t - g));
    foundLabel.setBounds (4, r + 1, juce::jmax (0, w - 8), juce::jmax (0, footer - 2));
}

} // namespace gsc
