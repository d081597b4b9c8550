#pragma once

#include "plugin_base/presets/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kvb
{

/** The preset store: every known preset in one map ordered by key, the current and default
    presets, the dirty flag, undoable loads, the A/B comparison slots and user preset files.
    What a preset's state means is left to getCurrentStateXml and applyStateXml.

    Message thread only, except parameterChanged, which runs on whichever thread changed the
    parameter. The current and default presets are held by uid and resolved on every use, so
    rescans and renames that rebuild the map can never leave them pointing at a lost entry.

    A subclass that lists the user's presets in the background says so (userPresetsListed):
    until the listing has ended, a preset made current by a uid the map does not hold yet (a
    restored state, an undo, an A/B switch) stays current as the content that was loaded for
    it, and takes its entry once the listing holds it; a listing that ends without it gives the
    default preset, as a load by such a uid does when the list is complete. */
class PresetManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The map changed (rescan, addPresets). */
        virtual void presetListChanged() {}
        /** The current preset or the dirty flag changed. May be called on the audio thread. */
        virtual void presetStateChanged() {}
        /** A load was performed or undone. */
        virtual void presetLoaded() {}
        /** A listed preset could not be loaded: its file was removed, damaged or replaced
            since the folder was read. Nothing changed. */
        virtual void presetLoadFailed() {}
    };

    static constexpr int userBaseKey = 1000000;

    explicit PresetManager (juce::AudioProcessorValueTreeState& parameters);
    ~PresetManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    virtual juce::String getPresetFileExtension() const;
    /** Loads a valid preset as one undo step of the given undo manager (the parameter tree's
        when none is given), or at once and for good when no preset is current yet. */
    virtual bool loadPreset (const Preset& preset, juce::UndoManager* undoManager = nullptr);
    virtual juce::File getUserPresetFolder();
    virtual void rescanPresets (const juce::File& folder);
    virtual void setUserVendorName (const juce::String& newName);
    virtual std::unique_ptr<juce::XmlElement> getCurrentStateXml();
    virtual void applyStateXml (const juce::XmlElement& state, juce::UndoManager* undoManager);
    virtual Preset loadPresetFromFile (const juce::File& file);
    /** A preset with its content: a copy of it when it holds its state, else read again from
        its file (loadPresetFromFile), accepted only while the file still holds that preset
        (same uid). None, with a line in the log, when it does not. */
    virtual std::shared_ptr<const Preset> readContent (const Preset& preset);
    /** Why applying this content's state would change nothing (a state the product refuses),
        or empty when it can be loaded; asked before a load is made current or undoable. */
    virtual juce::String whyNotLoadable (const Preset& content);

    // Lookups; none of them changes anything. Pointers stay valid until the map changes.
    const Preset* getPresetAt (int position) const;
    int getCurrentPresetPosition() const;
    int getPresetPosition (const Preset& preset) const;
    /** The first entry with the uid, else the default preset (which may be none). */
    const Preset* findPresetByUid (const juce::String& uid) const;
    const Preset* findEqualPreset (const Preset& preset) const;
    int getNumPresets() const noexcept { return (int) presets.size(); }
    const std::map<int, Preset>& getPresets() const noexcept { return presets; }
    const Preset* getCurrentPreset() const;
    const Preset* getDefaultPreset() const;
    bool isDirty() const noexcept { return dirty.load (std::memory_order_relaxed); }
    /** False while comparison slot A is active, true while B is. */
    bool currentABSlot() const noexcept { return abState; }
    const juce::String& getUserVendorName() const noexcept { return userVendorName; }
    const Preset* getLoosePreset() const noexcept { return loosePreset.get(); }

    /** Inserts under the first free key of the preset's vendor range; no notification. */
    const Preset& addPreset (Preset&& preset);
    void addPresets (std::vector<Preset>&& list);
    void setDefaultPreset (const Preset& preset);
    void loadDefaultPreset();

    void setDirty (bool isDirty);

    void selectRelativePreset (bool next);
    /** Nothing when the preset at that position is the current one. */
    void loadPresetAt (int position);
    bool switchABStates();
    bool syncABStates();

    std::unique_ptr<Preset> makePresetFromCurrentState();
    /** The current preset's "Preset" element, with the content that was loaded for it; none
        without a current preset. */
    std::unique_ptr<juce::XmlElement> getCurrentPresetXml() const;
    /** "Preset_State" with the dirty flag and the current preset; none without a current preset. */
    std::unique_ptr<juce::XmlElement> getPresetStateXml() const;
    void restorePresetStateXml (const juce::XmlElement* element);

    void setUserPresetFolder (const juce::File& folder);
    bool setFolderPointerPath (const juce::String& path);
    const juce::String& getFolderPointerPath() const noexcept { return folderPointerPath; }
    void saveCurrentStateAs (const juce::File& file);
    /** Keeps a preset that is in no list (pasted, or read from a file) and loads it; false for
        a preset without state, which changes nothing. */
    bool loadLoosePreset (std::unique_ptr<Preset> preset);

    /** Deletes a preset file, but only a regular file with the preset extension inside the
        user preset folder; anything else is left alone and false returned. */
    bool deletePresetFile (const juce::File& file);

    /** True when `path`, with every link on its way resolved, lies inside `folder` (itself
        resolved). Parts of the path that do not exist yet are taken as written. A text
        comparison of the paths would let a linked vendor or category folder lead outside. */
    static bool resolvesInside (const juce::File& path, const juce::File& folder);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    class LoadPresetAction;
    class SwitchABStatesAction;
    class SyncABStatesAction;

protected:
    int getBaseKey (const juce::String& vendor) const;
    /** Whether `position` holds the current preset (by uid: one the list does not hold yet is
        at no position). */
    bool isCurrentPosition (int position) const;
    void removeKeyRun (int baseKey);
    void removeUserPresets();
    /** Makes the preset with this uid current, resolving it as a load does; `content` is what
        was loaded for it (kept for a listed entry, whose own record holds no state). While the
        user presets are being listed, a uid the map does not hold yet is kept as it is. */
    void setCurrentByUid (const juce::String& uid, std::shared_ptr<const Preset> content = nullptr);
    /** The listing of the user presets is under way (false) or has ended (true); on its end, a
        current preset the map does not hold gives way to the default preset. */
    void setUserPresetsListed (bool listed);
    void makeLooseCurrent();
    /** Makes a preset just saved from the present state current, as a load would but without
        applying its state again and without an undo step: the sound is what it was, and a
        rebuilt graph would leave the earlier steps referring to blocks no longer in it. */
    void makeSavedPresetCurrent (const Preset& saved);
    void announceLoad();
    juce::File getFolderPointerFile() const;
    const Preset* resolve (const std::optional<juce::String>& uid) const;

    bool abState = false;
    std::unique_ptr<Preset> slotA, slotB;
    // Whether each slot's state had changed from its preset when it was stored: a slot that
    // comes back brings its changed mark with it.
    bool slotADirty = false, slotBDirty = false;
    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioProcessor& processor;
    std::map<int, Preset> presets;
    std::unordered_map<juce::String, int> vendorBaseKeys;
    juce::String userVendorName { "User" };
    std::unique_ptr<Preset> loosePreset;
    std::optional<juce::String> currentUid;
    std::shared_ptr<const Preset> currentContent;
    juce::ListenerList<Listener> listeners;
    std::atomic<bool> dirty { false };
    bool loadsTellHost = true;
    std::optional<juce::String> defaultUid;
    juce::String folderPointerPath;
    /** False while the user presets are being listed (see the class comment). Written on the
        message thread; a host may save the state on another. */
    std::atomic<bool> userPresetsListed { true };

private:
    juce::StringArray listenedParameterIds;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

/** A load as one undo step: the state edits are recorded in an undo manager of its own, so
    undo and redo replay them without reading the preset again. */
class PresetManager::LoadPresetAction : public juce::UndoableAction
{
public:
    /** `target` holds its content (see readContent). */
    LoadPresetAction (PresetManager& manager, std::shared_ptr<const Preset> target, const Preset* current);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 500; }

private:
    PresetManager& manager;
    std::shared_ptr<const Preset> target, previousContent;
    std::unique_ptr<juce::UndoManager> innerUndoManager;
    bool previousDirty = false;
    juce::String previousUid, targetUid;
};

/** Stores the live state in the active slot and loads the other one. */
class PresetManager::SwitchABStatesAction : public juce::UndoableAction
{
public:
    explicit SwitchABStatesAction (PresetManager& manager);
    bool perform() override;
    bool undo() override;

private:
    PresetManager& manager;
    bool wasB;
    bool targetDirty = false;
    std::unique_ptr<juce::UndoManager> innerUndoManager;
    std::unique_ptr<Preset> target, activeCopy;
};

/** Copies the live state of the active slot into the other slot. */
class PresetManager::SyncABStatesAction : public juce::UndoableAction
{
public:
    explicit SyncABStatesAction (PresetManager& manager);
    bool perform() override;
    bool undo() override;

private:
    PresetManager& manager;
    std::unique_ptr<Preset>* destination = nullptr;
    bool* destinationDirty = nullptr;
    bool sourceDirty = false, oldDestinationDirty = false;
    std::unique_ptr<Preset> source, oldDestination;
};

// Processor-level A/B entry points used by the toolbar; the processor hands out its manager
// through getPresetManager (which may be null).
template <typename Processor>
bool syncPresetABStates (Processor& processor)
{
    if (auto* m = processor.getPresetManager())
        m->syncABStates();
    return true;
}

template <typename Processor>
bool switchPresetABStates (Processor& processor)
{
    if (auto* m = processor.getPresetManager())
        m->switchABStates();
    return true;
}

template <typename Processor>
bool isPresetStateA (Processor& processor)
{
    auto* m = processor.getPresetManager();
    return m == nullptr || ! m->currentABSlot();
}

template <typename Processor>
bool isPresetStateB (Processor& processor)
{
    auto* m = processor.getPresetManager();
    return m != nullptr && m->currentABSlot();
}

} // namespace kvb
