/*
 * Keeps the plugin's presets in one keyed container in which each vendor's presets take a run of
 * consecutive keys from that vendor's base key, so the user's own presets can be dropped and read
 * again as one run. The current preset is tracked by uid (currentUid), with the content its load
 * read kept beside it (currentContent), and a preset from outside the list (the host's saved
 * state, a file opened directly) held as the loose preset. Loads, A/B switches and A/B syncs run
 * as actions on an undo manager, each with an inner undo manager for the parameter changes it
 * makes. The user folder is found through a small pointer file that holds its absolute path.
 */
#include "plugin_base/presets/PresetManager.h"

#include "plugin_base/io/ReadableText.h"
#include "plugin_base/presets/PresetFolderIndex.h"

#include <filesystem>

namespace kvb
{

namespace
{
// Tag of the element that wraps the current preset in the saved state; getCurrentStateXml strips
// elements of this name, so a preset's state never nests one inside it.
const juce::Identifier presetStateTag { "Preset_State" };
// 1 when the sound had been edited since its load; restorePresetStateXml reads it back after
// loading, because the load itself clears the mark.
const juce::Identifier presetDirtyAttr { "preset_dirty" };

} // namespace

// Only ranged parameters are listened to; their ids are kept so the destructor removes exactly the
// listeners added here.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree), processor (tree.processor)
{
    vendorBaseKeys[userVendorName] = userBaseKey;

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            parameters.addParameterListener (ranged->paramID, this);
            listenedParameterIds.add (ranged->paramID);
        }
}

PresetManager::~PresetManager()
{
    for (auto& id : listenedParameterIds)
        parameters.removeParameterListener (id, this);
}

void PresetManager::parameterChanged (const juce::String&, float)
{
    // The exchange makes only the first edit after a clean load announce a state change; later
    // edits while already dirty stay silent. Atomic, since parameter callbacks come on whatever
    // thread changed the value.
    if (! dirty.exchange (true, std::memory_order_relaxed))
        listeners.call ([] (Listener& l) { l.presetStateChanged(); });
}

juce::String PresetManager::getPresetFileExtension() const
{
    return ".kv_preset";
}

//==============================================================================
const Preset* PresetManager::getPresetAt (int position) const
{
    if (position < 0 || position >= (int) presets.size())
        return nullptr;
    // Positions follow the container's key order, and the walk to one is linear.
    return &std::next (presets.begin(), position)->second;
}

// Linear search by uid. An absent preset gets 0, the same as the first entry, so callers that must
// tell the two apart compare uids instead (isCurrentPosition).
int PresetManager::getPresetPosition (const Preset& preset) const
{
    int position = 0;
    for (auto& [key, p] : presets)
    {
        if (p.uid == preset.uid)
            return position;
        ++position;
    }
    return 0;
}

int PresetManager::getCurrentPresetPosition() const
{
    const auto* current = getCurrentPreset();
    return current != nullptr ? getPresetPosition (*current) : 0;
}

// Unlike resolve, an unknown uid falls back to the default preset, which is null when none was
// set.
const Preset* PresetManager::findPresetByUid (const juce::String& uid) const
{
    for (auto& [key, p] : presets)
        if (p.uid == uid)
            return &p;
    return getDefaultPreset();
}

const Preset* PresetManager::findEqualPreset (const Preset& preset) const
{
    for (auto& [key, p] : presets)
        if (p.equals (preset))
            return &p;
    return nullptr;
}

// Looks only among listed presets and never falls back: null for no uid or an unknown one.
const Preset* PresetManager::resolve (const std::optional<juce::String>& uid) const
{
    if (! uid.has_value())
        return nullptr;

    for (auto& [key, p] : presets)
        if (p.uid == *uid)
            return &p;
    return nullptr;
}

const Preset* PresetManager::getDefaultPreset() const
{
    return resolve (defaultUid);
}

// Tried in order: a listed preset, the loose preset, the loaded content while the user folder is
// not listed yet, and last the default.
const Preset* PresetManager::getCurrentPreset() const
{
    if (! currentUid.has_value())
        return nullptr;
    if (auto* p = resolve (currentUid))
        return p;
    if (loosePreset != nullptr && loosePreset->uid == *currentUid)
        return loosePreset.get();
    // Not listed yet: what was loaded for it stands for it until the listing holds it.
    if (! userPresetsListed && currentContent != nullptr && currentContent->uid == *currentUid)
        return currentContent.get();
    // Its entry went away with a rescan or rename: fall back as a load would.
    return getDefaultPreset();
}

// Before the user presets are listed, an unknown non-empty uid is kept as it is, so it resolves
// once the listing arrives. Once listed, a known uid stays and an unknown one becomes the
// default's uid; with no default, a non-empty uid is still kept and an empty one clears the
// current preset. Example: listed, uid "x" absent, default "d": currentUid becomes "d". The
// content is stored whichever branch ran.
void PresetManager::setCurrentByUid (const juce::String& uid, std::shared_ptr<const Preset> content)
{
    if (! userPresetsListed && uid.isNotEmpty() && resolve (uid) == nullptr)
        currentUid = uid;
    else if (auto* p = findPresetByUid (uid))
        currentUid = p->uid;
    else if (uid.isNotEmpty())
        currentUid = uid;
    else
        currentUid.reset();
    currentContent = std::move (content);
}

void PresetManager::setUserPresetsListed (bool listed)
{
    userPresetsListed = listed;
    // Nothing to do when listing is withdrawn, nothing is current, or the current uid is listed.
    if (! listed || ! currentUid.has_value() || resolve (currentUid) != nullptr)
        return;

    // Neither applied again nor an undo step: only the name that stands for the sound changes.
    setCurrentByUid (*currentUid);
    listeners.call ([] (Listener& l) { l.presetStateChanged(); });
}

// Changes only the current uid: no content is stored, dirty is untouched and no one is told.
void PresetManager::makeLooseCurrent()
{
    if (loosePreset != nullptr)
        currentUid = loosePreset->uid;
}

void PresetManager::makeSavedPresetCurrent (const Preset& saved)
{
    // No undo step: the saved state is already the sound in effect; only the name standing for it
    // and the dirty mark change.
    setCurrentByUid (saved.uid, readContent (saved));
    setDirty (false);
    announceLoad();
}

//==============================================================================
int PresetManager::getBaseKey (const juce::String& vendor) const
{
    const auto it = vendorBaseKeys.find (vendor);
    // A vendor without a registered base key starts at key 0.
    return it != vendorBaseKeys.end() ? it->second : 0;
}

const Preset& PresetManager::addPreset (Preset&& preset)
{
    // Takes the first free key from the vendor's base up. Example: base 1000 with 1000 and 1001
    // taken gives 1002. Since the loop leaves the key free, emplace always inserts.
    auto key = getBaseKey (preset.vendor);
    while (presets.count (key) != 0)
        ++key;
    return presets.emplace (key, std::move (preset)).first->second;
}

void PresetManager::addPresets (std::vector<Preset>&& list)
{
    // Invalid presets are skipped; listeners hear once for the whole list.
    for (auto& p : list)
        if (p.isValid())
            addPreset (std::move (p));
    listeners.call ([] (Listener& l) { l.presetListChanged(); });
}

void PresetManager::removeKeyRun (int baseKey)
{
    // Erases consecutive keys from the base until the first missing one, so a gap in the run ends
    // the removal there.
    for (auto key = baseKey; presets.erase (key) != 0; ++key)
    {
    }
}

void PresetManager::removeUserPresets()
{
    const auto it = vendorBaseKeys.find (userVendorName);
    if (it != vendorBaseKeys.end())
        removeKeyRun (it->second);
}

void PresetManager::setDefaultPreset (const Preset& preset)
{
    // An equal preset already listed is reused; otherwise a copy is added and its uid kept as the
    // default.
    if (auto* equal = findEqualPreset (preset))
        defaultUid = equal->uid;
    else
        defaultUid = addPreset (Preset (preset)).uid;
}

void PresetManager::loadDefaultPreset()
{
    if (auto* d = getDefaultPreset())
        loadPreset (*d, nullptr);
}

void PresetManager::setDirty (bool isDirty)
{
    // Always notifies, even when the value does not change, unlike parameterChanged.
    dirty.store (isDirty, std::memory_order_relaxed);
    listeners.call ([] (Listener& l) { l.presetStateChanged(); });
}

//==============================================================================
bool PresetManager::loadPreset (const Preset& preset, juce::UndoManager* undoManager)
{
    if (! preset.isValid())
        return false;

    // Nothing changes when reading or the whyNotLoadable check fails: the current preset stays and
    // listeners hear presetLoadFailed.
    auto content = readContent (preset);
    if (content != nullptr)
        if (const auto why = whyNotLoadable (*content); why.isNotEmpty())
        {
            juce::Logger::writeToLog ("Preset \"" + preset.name + "\" could not be loaded: " + why);
            content.reset();
        }
    if (content == nullptr)
    {
        listeners.call ([] (Listener& l) { l.presetLoadFailed(); });
        return false;
    }

    if (undoManager == nullptr)
        undoManager = parameters.undoManager;

    // The preset current before the load is captured now, before perform makes the target current,
    // so undo can return to it.
    auto action = std::make_unique<LoadPresetAction> (*this, std::move (content), getCurrentPreset());

    // Only with something current does the load become its own undo step; the first load of a
    // session is performed directly.
    if (undoManager != nullptr && currentUid.has_value())
    {
        undoManager->beginNewTransaction ({});
        return undoManager->perform (action.release());
    }
    return action->perform();
}

void PresetManager::selectRelativePreset (bool next)
{
    const int count = getNumPresets();
    if (count == 0)
        return;

    const int currentPosition = getCurrentPresetPosition();
    // Wraps around both ways. Example: 5 presets, position 0, previous: (0 - 1) % 5 = -1, plus 5
    // is 4, % 5 gives 4.
    const int target = ((currentPosition + (next ? 1 : -1)) % count + count) % count;

    // With one preset the target equals the current position; it is loaded again only when nothing
    // is current.
    if (getCurrentPreset() != nullptr && target == currentPosition)
        return;

    if (auto* p = getPresetAt (target))
        loadPreset (*p, nullptr);
}

// Compares by uid, so a current preset missing from the list (position 0 by getPresetPosition)
// never matches entry 0.
bool PresetManager::isCurrentPosition (int position) const
{
    const auto* current = getCurrentPreset();
    const auto* atPosition = getPresetAt (position);
    return current != nullptr && atPosition != nullptr && atPosition->uid == current->uid;
}

void PresetManager::loadPresetAt (int position)
{
    // By uid, not by position: a current preset the list does not hold yet has position 0.
    if (isCurrentPosition (position))
        return;

    if (auto* p = getPresetAt (position))
        loadPreset (*p, nullptr);
}

bool PresetManager::switchABStates()
{
    // The constructor already stores the live state in the active slot. The switch is its own undo
    // step only with something current, while syncABStates uses the undo manager whenever one
    // exists.
    auto action = std::make_unique<SwitchABStatesAction> (*this);
    if (parameters.undoManager != nullptr && currentUid.has_value())
    {
        parameters.undoManager->beginNewTransaction ({});
        return parameters.undoManager->perform (action.release());
    }
    return action->perform();
}

bool PresetManager::syncABStates()
{
    auto action = std::make_unique<SyncABStatesAction> (*this);
    if (parameters.undoManager != nullptr)
    {
        parameters.undoManager->beginNewTransaction ({});
        return parameters.undoManager->perform (action.release());
    }
    return action->perform();
}

void PresetManager::announceLoad()
{
    // Listeners are told of every load; the host only while loadsTellHost is set.
    listeners.call ([] (Listener& l) { l.presetLoaded(); });

    // Live's VST3 host reacts to a program change by re-sending the program; tell it nothing.
    const bool liveVst3 = processor.wrapperType == juce::AudioProcessor::wrapperType_VST3
                          && juce::PluginHostType().isAbletonLive();
    if (! liveVst3 && loadsTellHost)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::getCurrentStateXml()
{
    // A state that yields no XML becomes an empty element of the tree's type.
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (parameters.state.getType());
    // Strips every wrapped preset element, so saving this state never nests the preset in itself.
    while (auto* child = xml->getChildByName (presetStateTag))
        xml->removeChildElement (child, true);
    return xml;
}

// The undo manager given is not used here; the parameter tree is replaced as a whole.
void PresetManager::applyStateXml (const juce::XmlElement& state, juce::UndoManager*)
{
    parameters.replaceState (juce::ValueTree::fromXml (state));
}

// The current preset's name and other details with the live parameter state in place of its own;
// null when nothing is current.
std::unique_ptr<Preset> PresetManager::makePresetFromCurrentState()
{
    const auto* current = getCurrentPreset();
    if (current == nullptr)
        return nullptr;

    auto snapshot = current->clone();
    snapshot->state = getCurrentStateXml();
    return snapshot;
}

std::unique_ptr<juce::XmlElement> PresetManager::getCurrentPresetXml() const
{
    const auto* current = getCurrentPreset();
    if (current == nullptr)
        return nullptr;
    // A preset holding its state in memory (loose, default or just saved) writes itself.
    if (current->state != nullptr)
        return current->toXml();

    // A listed entry: the content its load read from the file, else the file as it is now.
    if (currentContent != nullptr && currentContent->uid == current->uid)
        return currentContent->toXml();
    // Read from the file only when the file still holds a state under the same uid; a file
    // replaced by another preset gives nothing.
    const auto read = Preset::fromFile (current->file);
    return read.state != nullptr && read.uid == current->uid ? read.toXml() : nullptr;
}

// The element written is Preset_State with preset_dirty 0 or 1 around the preset's XML; null when
// there is no current preset to write.
std::unique_ptr<juce::XmlElement> PresetManager::getPresetStateXml() const
{
    auto presetXml = getCurrentPresetXml();
    if (presetXml == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> (presetStateTag);
    e->setAttribute (presetDirtyAttr, isDirty() ? 1 : 0);
    e->addChildElement (presetXml.release());
    return e;
}

void PresetManager::restorePresetStateXml (const juce::XmlElement* element)
{
    // The host is restoring a state it keeps itself: the load is no program change to it.
    const juce::ScopedValueSetter<bool> quiet (loadsTellHost, false);

    if (element == nullptr || ! element->hasTagName (presetStateTag.toString()))
    {
        // No element, or one with another tag, loads the default preset.
        loadDefaultPreset();
        return;
    }

    // The loose preset is replaced even when the element yields an invalid one; then nothing is
    // loaded and only the dirty mark is set.
    loosePreset = std::make_unique<Preset>();
    loosePreset->fromXml (element->getChildByName ("Preset"), true, Preset::FileAttribute::trust);

    if (loosePreset->isValid())
        loadPreset (*loosePreset, nullptr);

    // Set after the load because loading clears the mark.
    setDirty (element->getIntAttribute (presetDirtyAttr, 0) != 0);
}

//==============================================================================
Preset PresetManager::loadPresetFromFile (const juce::File& file)
{
    return Preset::fromFile (file);
}

// Empty means loadable; a non-empty reason is logged by loadPreset and the load is refused.
juce::String PresetManager::whyNotLoadable (const Preset&)
{
    return {};
}

std::shared_ptr<const Preset> PresetManager::readContent (const Preset& preset)
{
    // A preset holding its state is copied, extraInfo set explicitly on the copy.
    if (preset.state != nullptr)
    {
        auto copy = std::make_shared<Preset> (preset);
        copy->extraInfo = preset.extraInfo;
        return copy;
    }
    // A preset neither holding a state nor listed has nothing to read.
    if (! preset.isListed())
        return nullptr;

    auto read = loadPresetFromFile (preset.file);
    // The file must still hold a state under the same uid, or it no longer holds the preset that
    // was listed.
    if (read.state == nullptr || read.uid != preset.uid)
    {
        juce::Logger::writeToLog ("Preset \"" + preset.name + "\" could not be loaded: " + preset.file.getFullPathName()
                                  + (preset.file.existsAsFile() ? " no longer holds it." : " is gone."));
        return nullptr;
    }
    return std::make_shared<Preset> (std::move (read));
}

juce::File PresetManager::getFolderPointerFile() const
{
    // No path, no pointer file; a relative path is taken below the user's application data folder.
    if (folderPointerPath.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (folderPointerPath))
        return juce::File (folderPointerPath);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (folderPointerPath);
}

juce::File PresetManager::getUserPresetFolder()
{
    juce::MemoryBlock text;
    // At most 65536 bytes are read, and an unreadable pointer gives no folder.
    if (! Preset::readRegularFile (getFolderPointerFile(), 65536, text))
        return {};

    // Text editors end the file with a line feed (or CR LF); blanks around a path are never
    // meant as part of it.
    const auto path = text.toString().trim();
    // A relative path is refused: it gives no folder.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void PresetManager::setUserPresetFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    const auto pointer = getFolderPointerFile();
    // The pointer's folder is created first; when writing fails, the folder is still scanned for
    // this session.
    if (pointer != juce::File() && pointer.getParentDirectory().createDirectory())
        pointer.replaceWithText (folder.getFullPathName(), false, false, "\r\n");

    rescanPresets (folder);
}

bool PresetManager::setFolderPointerPath (const juce::String& path)
{
    // The path is kept even when it yields no usable folder, in which case false is returned and
    // nothing is rescanned.
    folderPointerPath = path;
    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return false;
    rescanPresets (folder);
    return true;
}

void PresetManager::rescanPresets (const juce::File& folder)
{
    std::vector<Preset> found;
    // Every regular file below the folder (empty extension) is read on the calling thread before
    // the old user run is removed; unreadable or invalid files are dropped.
    for (auto& f : PresetFolderIndex::listFiles (folder, {}))
        found.push_back (loadPresetFromFile (f));

    removeUserPresets();

    for (auto& p : found)
        if (p.isValid())
            addPreset (std::move (p));

    listeners.call ([] (Listener& l) { l.presetListChanged(); });
}

void PresetManager::setUserVendorName (const juce::String& newName)
{
    // Compared before an empty name becomes "User", so setting "" again while already "User" still
    // rewrites every file.
    if (newName == userVendorName)
        return;

    const auto effective = newName.isEmpty() ? juce::String ("User") : newName;

    if (const auto it = vendorBaseKeys.find (userVendorName); it != vendorBaseKeys.end())
        for (auto key = it->second; presets.count (key) != 0; ++key)
        {
            auto& entry = presets.at (key);
            entry.vendor = effective;
            if (entry.file == juce::File())
                continue;
            if (entry.state != nullptr)
                entry.saveToFile (entry.file);
            else if (const auto content = readContent (entry))
            {
                Preset renamed (*content);
                renamed.extraInfo = content->extraInfo;
                renamed.vendor = effective;
                renamed.saveToFile (entry.file);
            }
        }

    // The base key moves from the old name to the new, then the folder is read again under it.
    vendorBaseKeys.erase (userVendorName);
    userVendorName = effective;
    vendorBaseKeys[effective] = userBaseKey;

    rescanPresets (getUserPresetFolder());
}

bool PresetManager::loadLoosePreset (std::unique_ptr<Preset> preset)
{
    // A null or invalid preset is refused and the loose preset is kept.
    if (preset == nullptr || ! preset->isValid())
        return false;
    loosePreset = std::move (preset);
    return loadPreset (*loosePreset, nullptr);
}

void PresetManager::saveCurrentStateAs (const juce::File& file)
{
    auto state = getCurrentStateXml();
    // The platform's own file-name rules, so "/" and "\" separate folders where they do. A
    // name in another encoding (an older system's Latin-1) is listed as its Latin-1 characters;
    // the file keeps the name it was given.
    const auto presetName = ReadableText::of (file.getFileNameWithoutExtension());

    // The saved preset becomes the loose preset too, so it stays current by its uid until the
    // rescan lists it.
    loosePreset = std::make_unique<Preset> (presetName, userVendorName, state.get());
    loosePreset->saveToFile (file);
    rescanPresets (getUserPresetFolder());
    // Made current without an undo step; this also clears the dirty mark.
    makeSavedPresetCurrent (*loosePreset);
}

bool PresetManager::deletePresetFile (const juce::File& file)
{
    const auto folder = getUserPresetFolder();
    // Only an existing regular file with the preset extension, not itself a link, and only while a
    // user folder is set.
    if (file == juce::File() || folder == juce::File() || file.isSymbolicLink() || ! file.existsAsFile()
        || ! file.hasFileExtension (getPresetFileExtension()))
        return false;

    // Compare real paths, so neither ".." nor a linked folder can carry the delete outside.
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolving links and ".." first, so the file removed is the one the folder check saw.
    const auto realFile = fs::canonical (fs::path (file.getFullPathName().toStdString()), ec);
    if (ec || ! fs::is_regular_file (realFile, ec) || ! resolvesInside (file, folder))
        return false;

    return fs::remove (realFile, ec) && ! ec;
}

bool PresetManager::resolvesInside (const juce::File& path, const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder must exist to be resolved; the path may not, so it is only weakly resolved.
    const auto realFolder = fs::canonical (fs::path (folder.getFullPathName().toStdString()), ec);
    if (ec)
        return false;
    const auto realPath = fs::weakly_canonical (fs::path (path.getFullPathName().toStdString()), ec);
    if (ec)
        return false;

    // Example: folder /a and path /a/../b/x give "../b/x": outside. The folder itself gives "."
    // and counts as inside.
    const auto rel = realPath.lexically_relative (realFolder);
    return ! rel.empty() && *rel.begin() != ".." && ! rel.is_absolute();
}

//==============================================================================
PresetManager::LoadPresetAction::LoadPresetAction (PresetManager& m, std::shared_ptr<const Preset> t, const Preset* current)
    : manager (m),
      target (std::move (t)),
      previousContent (m.currentContent),
      previousUid (current != nullptr ? current->uid : juce::String()),
      targetUid (target != nullptr ? target->uid : juce::String())
{
}

bool PresetManager::LoadPresetAction::perform()
{
    // Read at each perform, so a redo keeps the mark as found just before it.
    previousDirty = manager.isDirty();
    manager.setCurrentByUid (targetUid, target);

    // A redo replays the recorded parameter changes; the first perform applies the target's state
    // and records it in a fresh inner undo manager.
    if (innerUndoManager != nullptr)
        innerUndoManager->redo();
    else
    {
        innerUndoManager = std::make_unique<juce::UndoManager>();
        if (target != nullptr && target->state != nullptr)
            manager.applyStateXml (*target->state, innerUndoManager.get());
    }

    // Cleared after the state is applied, since applying it changes parameters, which marks the
    // sound dirty.
    manager.setDirty (false);
    manager.announceLoad();
    return true;
}

bool PresetManager::LoadPresetAction::undo()
{
    // The uid and content captured at construction come back, then the dirty mark, then the
    // parameters.
    manager.setCurrentByUid (previousUid, previousContent);
    manager.setDirty (previousDirty);

    if (innerUndoManager != nullptr)
        innerUndoManager->undo();

    manager.announceLoad();
    return true;
}

//==============================================================================
PresetManager::SwitchABStatesAction::SwitchABStatesAction (PresetManager& m)
    : manager (m), wasB (m.abState)
{
    // The live state goes into the active slot now, before the switch. An empty other slot gets a
    // copy of it, so the first switch loads the same sound.
    auto& active = wasB ? manager.slotB : manager.slotA;
    auto& other = wasB ? manager.slotA : manager.slotB;
    auto& activeDirty = wasB ? manager.slotBDirty : manager.slotADirty;
    auto& otherDirty = wasB ? manager.slotADirty : manager.slotBDirty;

    active = manager.makePresetFromCurrentState();
    // With nothing current there is no target, and perform returns false.
    if (active == nullptr)
        return;
    activeDirty = manager.isDirty();

    activeCopy = active->clone();
    if (other == nullptr)
    {
        other = active->clone();
        otherDirty = activeDirty;
    }
    target = other->clone();
    targetDirty = otherDirty;
}

bool PresetManager::SwitchABStatesAction::perform()
{
    if (target == nullptr)
        return false;

    // The first perform loads the slot's preset through a fresh inner undo manager, so undo takes
    // back exactly that load.
    if (innerUndoManager != nullptr)
        innerUndoManager->redo();
    else
    {
        innerUndoManager = std::make_unique<juce::UndoManager>();
        manager.loadPreset (*target, innerUndoManager.get());
    }

    // The load clears the mark; the slot's own comes back with its state. (Undoing the load
    // restores the mark it found.)
    if (targetDirty)
        manager.setDirty (true);
    // The active slot flips only after the load.
    manager.abState = ! wasB;
    return true;
}

bool PresetManager::SwitchABStatesAction::undo()
{
    if (target == nullptr || innerUndoManager == nullptr)
        return false;

    // Undoing the inner load returns the current preset, the mark and the parameters; the slot
    // flag goes back with them.
    innerUndoManager->undo();
    manager.abState = wasB;
    return true;
}

//==============================================================================
PresetManager::SyncABStatesAction::SyncABStatesAction (PresetManager& m)
    : manager (m)
{
    // Like the switch, the live state is captured into the active slot at construction, and an
    // empty other slot starts as its copy.
    auto& active = manager.abState ? manager.slotB : manager.slotA;
    auto& other = manager.abState ? manager.slotA : manager.slotB;
    auto& activeDirty = manager.abState ? manager.slotBDirty : manager.slotADirty;
    auto& otherDirty = manager.abState ? manager.slotADirty : manager.slotBDirty;

    active = manager.makePresetFromCurrentState();
    if (active == nullptr)
        return;
    activeDirty = manager.isDirty();

    if (other == nullptr)
    {
        other = active->clone();
        otherDirty = activeDirty;
    }

    // Points at the other slot's members in the manager; the old value is kept for undo.
    destination = &other;
    destinationDirty = &otherDirty;
    oldDestination = other->clone();
    oldDestinationDirty = otherDirty;
    source = active->clone();
    sourceDirty = activeDirty;
}

// Copies the active slot into the other one; no parameter changes and no load.
bool PresetManager::SyncABStatesAction::perform()
{
    if (destination == nullptr)
        return false;
    *destination = source->clone();
    *destinationDirty = sourceDirty;
    return true;
}

bool PresetManager::SyncABStatesAction::undo()
{
    // Puts back the other slot as it was before the sync.
    if (destination == nullptr)
        return false;
    *destination = oldDestination->clone();
    *destinationDirty = oldDestinationDirty;
    return true;
}

} // namespace kvb
