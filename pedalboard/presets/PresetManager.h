#pragma once

#include "framework/core/ThreadShutdown.h"
#include "plugin_base/presets/PresetFolderIndex.h"
#include "plugin_base/presets/PresetManager.h"

#include <functional>

namespace juce
{
class Component;
}

namespace gsc
{
class EffectsChain;

/** The product's preset manager: presets hold the effect graph's state; factory presets come
    from the application adapter, user presets are files below the presets root folder, named
    <vendor>/<category>/<name><extension>. Message thread.

    The user presets come from the process's shared kvb::PresetFolderIndex: a new manager takes
    the folder's last result at once when there is one, and has the folder read again on the
    index's thread (only changed files are read); until that first read of a process ends, a
    new manager lists the factory presets alone. Every new result of its folder (another
    instance's save, a change found by a later read) replaces its user presets. A save or a
    delete of this process is noted in the index and listed at once: it never waits for a
    read of the folder under way, whose result keeps the change when it comes.

    Until the folder has been read (its first read, or one of another folder chosen), a state
    restored by a host or the standalone before it can name a user preset the list does not
    hold yet: that preset stays current (kvb::PresetManager's userPresetsListed) and takes its
    entry when the read ends. */
class PresetManager : public kvb::PresetManager,
                      private kvb::PresetFolderIndex::Client,
                      private juce::AsyncUpdater
{
public:
    static constexpr const char* makerName = "Korvane";

    /** `presetsRoot` is where user presets live (the documents folder's presets root unless
        given). */
    PresetManager (EffectsChain& chain, juce::AudioProcessorValueTreeState& parameters,
                   const juce::File& presetsRoot = {});
    ~PresetManager() override;

    void parameterChanged (const juce::String&, float) override {}
    juce::String getPresetFileExtension() const override;
    juce::File getUserPresetFolder() override;
    /** Reads the folder now (through the shared index) and lists what it holds; on the message
        thread, a folder that reads slowly here (kvb::PresetFolderIndex::readsSlowly) is read on
        the index's thread instead, and the list takes the result when it comes. */
    void rescanPresets (const juce::File& folder) override;
    /** Whether the pointer file may name this folder: one inside the home folder, or the
        presets root and what lies below it. A pointer naming anything else (a system folder,
        the root) is ignored with a message, so that no scan walks a whole file system. */
    bool isAcceptableUserFolder (const juce::File& folder) const;
    /** Renames without a component to report a failure over. */
    void setUserVendorName (const juce::String& newName) override;

    /** Moves every user preset to the new vendor's folder. Nothing is overwritten (a name
        already taken gets a numbered file name) and a failure part-way removes only what the
        rename wrote; it is reported as "Unable to rename vendor!" over the parent (when there
        is one) and false returned. */
    bool renameUserVendor (const juce::String& newName, juce::Component* parent);

    /** The folder of a preset whose category leaves nothing for a folder name. */
    static constexpr const char* uncategorisedFolder = "Uncategorised";
    std::unique_ptr<juce::XmlElement> getCurrentStateXml() override;
    void applyStateXml (const juce::XmlElement& state, juce::UndoManager* undoManager) override;
    /** The base's reading; a listed preset's file must still hold a graph state. A listed
        preset that cannot be read has its folder read again, so the list catches up with
        what is on disk. */
    std::shared_ptr<const kvb::Preset> readContent (const kvb::Preset& preset) override;
    /** A graph the chain would refuse (too many blocks or connections, or too costly to
        render): its load would leave the present graph while naming the preset current. */
    juce::String whyNotLoadable (const kvb::Preset& content) override;

    /** The file of a user preset, or no file when a name cannot be a path component (empty,
        "." or "..", or nothing left once the characters no file name may hold are removed). */
    juce::File getPresetFilePath (const juce::String& vendor, const juce::String& category,
                                  const juce::String& name);
    juce::File getPresetFilePath (const kvb::Preset& preset);

    /** Saves the present state as a new user preset and makes it current (one undo step).
        On failure nothing changes, "Unable to save preset!" is reported over the parent (when
        there is one) and false returned. */
    bool saveNewPreset (const juce::String& name, const juce::String& category, juce::Component* parent = nullptr);

    /** Deletes a user preset file (as kvb::PresetManager::deletePresetFile) and lists the folder
        without it at once. */
    bool removeUserPresetFile (const juce::File& file);

    /** Loads a preset from a file or the clipboard; reports "Unable to load preset!" over the
        parent (when there is one) for a missing or invalid preset. */
    bool loadLoosePreset (std::unique_ptr<kvb::Preset> preset, juce::Component* parent);

    /** Shows a failure message over a component: an in-editor message box unless replaced.
        Without a handler or a parent nothing is shown. */
    std::function<void (juce::Component* parent, const juce::String& message)> showFailureMessage;

    /** The preset order: vendor, then category, then name (descending without category). */
    static bool comesBefore (const kvb::Preset& a, const kvb::Preset& b);
    /** Whether a preset (a listed one by its state's tag) holds a graph state. */
    static bool holdsGraphState (const kvb::Preset& preset);

    const juce::File& getPresetsRoot() const noexcept { return presetsRoot; }

private:
    std::vector<kvb::Preset> makeFactoryList() const;
    bool equalsFactoryPreset (const kvb::Preset& preset) const;
    void reportFailure (juce::Component* parent, const juce::String& message);
    void removeEmptyFolders (const juce::File& folder);
    /** The folder the pointer file names when it may be used, else none. */
    juce::File pointedUserFolder();
    void presetFolderScanned (const std::shared_ptr<const kvb::PresetFolderIndex::Snapshot>& snapshot) override;
    /** The listed folder's read ended: its last result is what it holds. */
    void presetFolderSettled (const juce::File& folder, const juce::String& extension) override;
    /** Asks the index's thread to read the folder; the list waits for it to settle. */
    void scanListedFolderInBackground();
    /** Takes the index's result known at creation. */
    void handleAsyncUpdate() override;
    /** Replaces the user presets with a scan's result. */
    void applyUserPresets (const kvb::PresetFolderIndex::Snapshot& snapshot);

    EffectsChain& chain;
    juce::File presetsRoot;
    /** The factory presets as read at construction (vendor set, graph states only, sorted). */
    std::vector<kvb::Preset> factoryList;
    /** The folder whose scans this manager lists, and the last result it took. */
    juce::File listedFolder;
    juce::uint64 listedGeneration = 0;
    juce::String lastRejectedFolder;
    /** The pointed folder last found absent, so that its log line is written once. */
    juce::String lastAbsentFolder;
    std::shared_ptr<const kvb::PresetFolderIndex::Snapshot> knownAtCreation;
    /** A host that exits with instances alive: the shared index stops before the module's
        statics go, and tells no manager anything after that. */
    cmn::ThreadShutdown::Registration indexShutdown { [] {
        if (auto* index = kvb::PresetFolderIndex::getInstanceWithoutCreating())
            index->close();
    } };
};

} // namespace gsc
