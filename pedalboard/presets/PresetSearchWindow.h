#pragma once

#include "framework/look/KvLook.h"
#include "framework/dialogs/SearchEditor.h"
#include "pedalboard/presets/PresetSearchIndex.h"
#include "plugin_base/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace gsc
{
/** The preset search: a query field, the ranked presets and a count line. A double click or
    Return on a row loads that preset. Message thread. */
class PresetSearchWindow : public juce::Component,
                           public juce::KeyListener,
                           private kvb::PresetManager::Listener,
                           private juce::AsyncUpdater
{
public:
    static constexpr int defaultWidth = 600, defaultHeight = 400;
    static constexpr int rowHeight = 38;

    /** A result row: the preset's key and uid when the index was built. The row is resolved on
        every use and shows nothing once its key holds another preset. */
    struct Row
    {
        int key;
        juce::String uid;
    };

    class ResultsListModel : public juce::ListBoxModel
    {
    public:
        ResultsListModel (PresetSearchWindow& owner, std::vector<Row> rows);
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        /** The preset of a row, or none when the row is out of range or its preset is gone. */
        const kvb::Preset* resolve (int row) const;

        std::function<void (const kvb::Preset*)> onSelect;
        const std::vector<Row>& getRows() const noexcept { return rows; }

    private:
        PresetSearchWindow& owner;
        std::vector<Row> rows;
    };

    explicit PresetSearchWindow (kvb::PresetManager& manager);
    ~PresetSearchWindow() override;

    /** Rebuilds the index and clears the query; called each time the window is opened. */
    void refresh();
    void updateResults (const juce::String& text);

    /** Gives the search field the keyboard, in a host's window too (once the window has the
        X focus); called as the window opens. */
    void focusSearchField();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The field's keys before the field's own: Down and Up walk the results, Return loads
        the selected one, Escape closes the window. Every other key reaches the field. */
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override { return false; }

    cmn::SearchEditor& getSearchField() noexcept { return searchField; }
    juce::ListBox& getResultList() noexcept { return *resultList; }
    juce::Label& getFoundLabel() noexcept { return foundLabel; }
    ResultsListModel* getModel() const noexcept { return resultsModel.get(); }
    const PresetSearchIndex& getIndex() const noexcept { return index; }

private:
    void presetListChanged() override;
    void handleAsyncUpdate() override;
    void rebuildIndex();

    kvb::PresetManager& presetManager;
    PresetSearchIndex index;
    /** The uid of each indexed key, as the index saw it. */
    std::map<int, juce::String> indexedUids;
    std::unique_ptr<ResultsListModel> resultsModel;
    std::unique_ptr<juce::ListBox> resultList;
    juce::Label foundLabel;
    cmn::SearchEditor searchField;
    std::shared_ptr<cmn::KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchWindow)
};

} // namespace gsc
