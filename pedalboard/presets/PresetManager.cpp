#include "pedalboard/presets/PresetManager.h"

#include "framework/dialogs/FullClientDialog.h"
#include "framework/core/IAppAdapter.h"
#include "framework/core/PresetsRootFolder.h"
#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/graph/InputProcessor.h"
#include "pedalboard/graph/OutputProcessor.h"

#include <algorithm>
#include <map>

namespace gsc
{
namespace
{
/** Used when the factory presets cannot be had: input straight to output. */
kvb::Preset makeFallbackPreset()
{
    const auto xml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                   "<Preset uid=\"\" name=\"Default\" plugin=\"\" vendor=\"")
                     + PresetManager::makerName
                     + "\" category=\"\" version=\"1.0.0\">\r\n"
                       "  <effect_chain state_version=\"1.0.5\">\r\n"
                       "    <effect uid=\"" + InputProcessor::typeUid + "\" inst=\"-1\" name=\"\">\r\n"
                       "      <port_0 connection_0=\"-1\" connection_end_0=\"0\"/>\r\n"
                       "    </effect>\r\n"
                       "    <effect uid=\"" + OutputProcessor::typeUid + "\" inst=\"-1\" name=\"\"/>\r\n"
                       "    <ctrl_params/>\r\n"
                       "  </effect_chain>\r\n"
                       "</Preset>\r\n";
    return kvb::Preset::fromMemory (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
}

/** One path component from a vendor, category or preset name; empty when none can be made.
    Separators and characters no file name may hold are dropped, and leading or trailing dots
    and blanks too, so no name can mean "." or "..", or hide its file from a rescan. */
juce::String pathComponent (const juce::String& name)
{
    return juce::File::createLegalFileName (name).trim().trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
}
} // namespace

PresetManager::PresetManager (EffectsChain& c, juce::AudioProcessorValueTreeState& tree, const juce::File& root)
    : kvb::PresetManager (tree), chain (c), presetsRoot (root != juce::File() ? root : cmn::getPresetsRootFolder())
{
    showFailureMessage = [] (juce::Component* parent, const juce::String& message) {
        cmn::FullClientDialog::showMessage (parent, message);
    };
    factoryList = makeFactoryList();

    for (auto& p : factoryList)
        if (p.isValid())
            addPreset (kvb::Preset (p));

    listeners.call ([] (Listener& l) { l.presetListChanged(); });

    if (getDefaultPreset() == nullptr && ! presets.empty())
    {
        const kvb::Preset first (presets.begin()->second);
        setDefaultPreset (first);
        loadDefaultPreset();
    }

    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();

    // The pointer file that may name another user folder sits beside the presets root.
    folderPointerPath = presetsRoot.getFullPathName() + ".folder";

    // A pointer file is the user's choice: one that cannot be used now (its folder is on a drive
    // not mounted yet, or outside the home folder) gives the default folder for this run and
    // stays as it is. Only a missing one is started, with the default folder.
    const auto folder = getUserPresetFolder();
    const auto pointer = getFolderPointerFile();
    if (pointer != juce::File() && ! pointer.exists() && ! pointer.isSymbolicLink()
        && pointer.getParentDirectory().createDirectory())
        pointer.replaceWithText (folder.getFullPathName(), false, false, "\r\n");

    // Reading the user folder is left to the shared index's thread: a host creating an
    // instance must not wait for a folder of thousands of presets, and no instance after the
    // first reads what is unchanged.
    auto& index = *kvb::PresetFolderIndex::getInstance();
    index.addClient (this);
    listedFolder = folder;
    // Even a result at hand is taken after the constructor: copying thousands of presets
    // would make every instance's creation wait for it.
    knownAtCreation = index.find (folder, getPresetFileExtension());
    if (knownAtCreation != nullptr)
        triggerAsyncUpdate();
    scanListedFolderInBackground();
}

void PresetManager::scanListedFolderInBackground()
{
    // Nothing will be heard of a scan that could not be queued: the list is what it is.
    const auto queued = kvb::PresetFolderIndex::getInstance()->scanInBackground (listedFolder, getPresetFileExtension());
    setUserPresetsListed (! queued);
}

void PresetManager::handleAsyncUpdate()
{
    if (cmn::ThreadShutdown::hasBegun())
        return;
    const auto known = std::move (knownAtCreation);
    presetFolderScanned (known);
}

PresetManager::~PresetManager()
{
    cancelPendingUpdate();
    if (auto* index = kvb::PresetFolderIndex::getInstanceWithoutCreating())
        index->removeClient (this);
}

bool PresetManager::isAcceptableUserFolder (const juce::File& folder) const
{
    return resolvesInside (folder, juce::File::getSpecialLocation (juce::File::userHomeDirectory))
           || folder == presetsRoot || resolvesInside (folder, presetsRoot);
}

juce::File PresetManager::pointedUserFolder()
{
    const auto folder = kvb::PresetManager::getUserPresetFolder();
    if (folder == juce::File() || isAcceptableUserFolder (folder))
        return folder;

    if (folder.getFullPathName() != lastRejectedFolder)
        juce::Logger::writeToLog ("The preset folder named in " + getFolderPointerFile().getFullPathName() + " ("
                                  + folder.getFullPathName() + ") is not inside the home folder; it is ignored.");
    lastRejectedFolder = folder.getFullPathName();
    return {};
}

std::vector<kvb::Preset> PresetManager::makeFactoryList() const
{
    std::vector<kvb::Preset> list;
    if (! cmn::IAppAdapter::getInstance()->getFactoryPresets (list))
    {
        list.clear();
        list.push_back (makeFallbackPreset());
    }

    for (auto& p : list)
        p.vendor = makerName;

    list.erase (std::remove_if (list.begin(), list.end(),
                                [] (const kvb::Preset& p) { return ! EffectsChain::isChainStateXml (p.state.get()); }),
                list.end());

    std::sort (list.begin(), list.end(), comesBefore);
    return list;
}

bool PresetManager::comesBefore (const kvb::Preset& a, const kvb::Preset& b)
{
    if (a.vendor != b.vendor)
        return a.vendor.compare (b.vendor) < 0;
    if (a.category != b.category)
        return a.category.compare (b.category) < 0;
    if (a.category.isNotEmpty())
        return a.name.compare (b.name) < 0;
    return a.name.compare (b.name) > 0;
}

bool PresetManager::holdsGraphState (const kvb::Preset& preset)
{
    if (preset.state != nullptr)
        return EffectsChain::isChainStateXml (preset.state.get());

    // A listed record kept only its state's tag, which is what the graph's check looks at.
    const auto tag = preset.getStateTag();
    if (tag.isEmpty())
        return false;
    const juce::XmlElement probe (tag);
    return EffectsChain::isChainStateXml (&probe);
}

bool PresetManager::equalsFactoryPreset (const kvb::Preset& preset) const
{
    return std::any_of (factoryList.begin(), factoryList.end(), [&] (const kvb::Preset& f) { return f.equals (preset); });
}

juce::String PresetManager::getPresetFileExtension() const
{
    return cmn::IAppAdapter::getInstance()->getPresetFileExtension();
}

juce::File PresetManager::getUserPresetFolder()
{
    const auto pointed = pointedUserFolder();
    if (pointed != juce::File() && pointed.isDirectory())
    {
        lastAbsentFolder.clear();
        return pointed;
    }

    if (pointed != juce::File() && pointed.getFullPathName() != lastAbsentFolder)
        juce::Logger::writeToLog ("The preset folder named in " + getFolderPointerFile().getFullPathName() + " ("
                                  + pointed.getFullPathName() + ") does not exist now; the default folder "
                                  + presetsRoot.getFullPathName() + " is used until it does.");
    lastAbsentFolder = pointed.getFullPathName();

    if (! presetsRoot.isDirectory())
        presetsRoot.createDirectory();
    return presetsRoot;
}

juce::File PresetManager::getPresetFilePath (const juce::String& vendor, const juce::String& category,
                                             const juce::String& name)
{
    const auto folder = getUserPresetFolder();
    const auto vendorPart = pathComponent (vendor);
    const auto namePart = pathComponent (name);
    const auto categoryPart = pathComponent (category);
    if (folder == juce::File() || vendorPart.isEmpty() || namePart.isEmpty()
        || (category.isNotEmpty() && categoryPart.isEmpty()))
        return {};

    auto dir = folder.getChildFile (vendorPart);
    if (categoryPart.isNotEmpty())
        dir = dir.getChildFile (categoryPart);

    // Real paths: a vendor or category folder that is a link must not carry a save outside.
    const auto file = dir.getChildFile (namePart + getPresetFileExtension());
    return file.isAChildOf (folder) && resolvesInside (file, folder) ? file : juce::File();
}

juce::File PresetManager::getPresetFilePath (const kvb::Preset& preset)
{
    return getPresetFilePath (preset.vendor, preset.category, preset.name);
}

//==============================================================================
void PresetManager::rescanPresets (const juce::File& folder)
{
    knownAtCreation.reset();
    const bool sameFolder = folder == listedFolder;
    listedFolder = folder;
    if (folder == juce::File() || ! folder.isDirectory())
    {
        applyUserPresets ({});
        setUserPresetsListed (true);
        return;
    }

    // A folder on slow or hung storage is read on the index's thread: the list shows what is
    // known now (with this process's own saves and deletes) and takes the result when it
    // comes, so that the editor and the host never freeze on it. A short scan under way (an
    // instance's first) is waited out by the index, so that this one reads only what changed.
    auto& index = *kvb::PresetFolderIndex::getInstance();
    const auto extension = getPresetFileExtension();
    if (juce::MessageManager::existsAndIsCurrentThread() && index.readsSlowly (folder, extension))
    {
        // Waiting for the read from here on: a current preset the list loses for now stays.
        scanListedFolderInBackground();
        if (const auto known = index.find (folder, extension))
            applyUserPresets (*known);
        else if (! sameFolder)
            applyUserPresets ({});
        return;
    }
    applyUserPresets (*index.scan (folder, extension));
    // A slow read of it still under way (another thread's) tells when it ends.
    setUserPresetsListed (! index.isScanning (folder, extension));
}

void PresetManager::presetFolderScanned (const std::shared_ptr<const kvb::PresetFolderIndex::Snapshot>& snapshot)
{
    if (snapshot != nullptr && snapshot->folder == listedFolder && snapshot->extension == getPresetFileExtension()
        && snapshot->generation != listedGeneration)
        applyUserPresets (*snapshot);
}

void PresetManager::presetFolderSettled (const juce::File& folder, const juce::String& extension)
{
    if (folder != listedFolder || extension != getPresetFileExtension() || userPresetsListed)
        return;

    // The result known at creation may not have been taken yet, and a read that found nothing
    // new announces no result of its own.
    knownAtCreation.reset();
    presetFolderScanned (kvb::PresetFolderIndex::getInstance()->find (folder, extension));
    setUserPresetsListed (true);
}

void PresetManager::applyUserPresets (const kvb::PresetFolderIndex::Snapshot& snapshot)
{
    listedGeneration = snapshot.generation;

    // A file that equals a factory preset is already listed as that preset.
    std::vector<const kvb::Preset*> found;
    found.reserve (snapshot.presets.size());
    for (const auto& p : snapshot.presets)
        if (p != nullptr && p->isValid() && holdsGraphState (*p) && ! equalsFactoryPreset (*p))
            found.push_back (p.get());
    std::stable_sort (found.begin(), found.end(), [] (const kvb::Preset* a, const kvb::Preset* b) { return comesBefore (*a, *b); });

    for (auto it = presets.begin(); it != presets.end();)
        it = equalsFactoryPreset (it->second) ? std::next (it) : presets.erase (it);

    removeUserPresets();

    // Each vendor's run grows from the key after its last insert: searching from the run's base
    // for every preset would make a large folder cost the square of its size.
    std::map<juce::String, int> nextKey;
    for (const auto* p : found)
    {
        auto [at, isNew] = nextKey.try_emplace (p->vendor, 0);
        if (isNew)
            at->second = getBaseKey (p->vendor);
        auto key = at->second;
        while (presets.count (key) != 0)
            ++key;
        kvb::Preset copy (*p);
        copy.extraInfo = p->extraInfo;
        presets.emplace (key, std::move (copy));
        at->second = key + 1;
    }

    listeners.call ([] (Listener& l) { l.presetListChanged(); });
}

void PresetManager::setUserVendorName (const juce::String& newName)
{
    renameUserVendor (newName, nullptr);
}

bool PresetManager::renameUserVendor (const juce::String& newName, juce::Component* parent)
{
    if (newName == userVendorName)
        return true;

    const auto effective = newName.isEmpty() ? juce::String ("User") : newName;
    const auto userFolder = getUserPresetFolder();
    if (pathComponent (effective).isEmpty())
    {
        reportFailure (parent, "Unable to rename vendor!");
        return false;
    }

    // Save every preset under the new vendor first; only when all are written do the old
    // files go, so a failure half-way loses nothing. A file is never written over another
    // one: two presets of one name (a copied file) or a preset the new vendor's folder
    // already holds keep their own files.
    struct Moved { int key; std::shared_ptr<const kvb::Preset> original; juce::File oldFile, newFile; bool created; };
    std::vector<Moved> moved;
    bool ok = true;
    const auto copyOf = [] (const kvb::Preset& content) {
        kvb::Preset copy (content);
        copy.extraInfo = content.extraInfo;
        return copy;
    };

    if (const auto it = vendorBaseKeys.find (userVendorName); it != vendorBaseKeys.end())
        for (auto key = it->second; presets.count (key) != 0 && ok; ++key)
        {
            const auto& entry = presets.at (key);
            // A listed preset's content is read from its file; one that cannot be read fails
            // the rename.
            const auto content = readContent (entry);
            if (content == nullptr)
            {
                ok = false;
                break;
            }
            auto copy = copyOf (*content);
            copy.vendor = effective;

            // A category that leaves nothing for a folder name still gets a folder.
            const auto categoryFolder = pathComponent (copy.category).isEmpty() && copy.category.isNotEmpty()
                                            ? juce::String (uncategorisedFolder)
                                            : copy.category;
            auto target = getPresetFilePath (effective, categoryFolder, copy.name);
            if (target != juce::File() && target != entry.file && target.exists())
                target = target.getNonexistentSibling();

            const bool created = ! target.exists();
            ok = target != juce::File() && copy.saveToFile (target);
            if (ok)
                moved.push_back ({ key, content, entry.file, target, created });
        }

    if (! ok)
    {
        // Undo only what this rename did: files it created go, a file it rewrote in place
        // gets its preset back.
        for (auto& m : moved)
        {
            if (m.created)
                deletePresetFile (m.newFile);
            else if (m.newFile == m.oldFile)
                copyOf (*m.original).saveToFile (m.oldFile);
        }
        reportFailure (parent, "Unable to rename vendor!");
        return false;
    }

    std::vector<kvb::PresetFolderIndex::Change> changes;
    for (auto& m : moved)
    {
        auto& entry = presets.at (m.key);
        entry.vendor = effective;
        if (m.oldFile != juce::File() && m.oldFile != m.newFile && deletePresetFile (m.oldFile))
            changes.push_back ({ m.oldFile, nullptr });
        entry.file = m.newFile;
        changes.push_back ({ m.newFile, &entry });
    }
    // Known at once, whether or not the folder can be read again now (see rescanPresets).
    kvb::PresetFolderIndex::getInstance()->noteChanges (userFolder, getPresetFileExtension(), changes);

    for (auto it = presets.begin(); it != presets.end();)
        it = it->second.vendor == effective ? presets.erase (it) : std::next (it);

    const auto oldVendor = userVendorName;
    vendorBaseKeys[effective] = userBaseKey;
    if (oldVendor != effective)
        vendorBaseKeys.erase (oldVendor);

    if (const auto oldPart = pathComponent (oldVendor); oldPart.isNotEmpty() && pathComponent (effective) != oldPart)
        if (const auto oldFolder = userFolder.getChildFile (oldPart); oldFolder.isAChildOf (userFolder))
            removeEmptyFolders (oldFolder);

    userVendorName = effective;
    rescanPresets (getUserPresetFolder());
    return true;
}

void PresetManager::removeEmptyFolders (const juce::File& folder)
{
    if (! folder.isDirectory() || folder.isSymbolicLink())
        return;

    for (auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        removeEmptyFolders (sub);

    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0
        && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::getCurrentStateXml()
{
    auto xml = chain.createStateXml (true);
    if (xml != nullptr)
        kvb::writeStateVersion (*xml);
    return xml;
}

void PresetManager::applyStateXml (const juce::XmlElement& state, juce::UndoManager* undoManager)
{
    chain.restoreStateXml (undoManager, state, kvb::readStateVersion (state), true);
}

juce::String PresetManager::whyNotLoadable (const kvb::Preset& content)
{
    if (content.state == nullptr)
        return "it holds no effect graph";
    return chain.checkStateXml (*content.state);
}

std::shared_ptr<const kvb::Preset> PresetManager::readContent (const kvb::Preset& preset)
{
    auto content = kvb::PresetManager::readContent (preset);
    if (! preset.isListed())
        return content;

    // The file may have been rewritten with anything since it was listed as a graph.
    if (content != nullptr && ! EffectsChain::isChainStateXml (content->state.get()))
    {
        juce::Logger::writeToLog ("Preset \"" + preset.name + "\" could not be loaded: it holds no effect graph.");
        content.reset();
    }
    if (content == nullptr && listedFolder != juce::File())
        kvb::PresetFolderIndex::getInstance()->scanInBackground (listedFolder, getPresetFileExtension());
    return content;
}

//==============================================================================
bool PresetManager::saveNewPreset (const juce::String& name, const juce::String& category, juce::Component* parent)
{
    const auto state = getCurrentStateXml();
    auto candidate = std::make_unique<kvb::Preset> (name, userVendorName, state.get(), category);
    const auto target = getPresetFilePath (*candidate);

    if (name.isEmpty() || state == nullptr || target == juce::File() || ! candidate->saveToFile (target))
    {
        reportFailure (parent, "Unable to save preset!");
        return false;
    }

    loosePreset = std::move (candidate);
    makeLooseCurrent();
    // Listed at once, without reading the folder here: a read under way (a slow or hung
    // network folder) must not hold up the editor, and keeps this file when its result comes.
    // The folder is read again on the index's thread for whatever else changed in it.
    knownAtCreation.reset();
    const auto folder = getUserPresetFolder();
    listedFolder = folder;
    auto& index = *kvb::PresetFolderIndex::getInstance();
    applyUserPresets (*index.noteSaved (folder, getPresetFileExtension(), target, *loosePreset));
    index.scanInBackground (folder, getPresetFileExtension());
    makeSavedPresetCurrent (*loosePreset);
    return true;
}

bool PresetManager::removeUserPresetFile (const juce::File& file)
{
    if (! deletePresetFile (file))
        return false;
    knownAtCreation.reset();
    const auto folder = getUserPresetFolder();
    listedFolder = folder;
    auto& index = *kvb::PresetFolderIndex::getInstance();
    applyUserPresets (*index.noteRemoved (folder, getPresetFileExtension(), file));
    index.scanInBackground (folder, getPresetFileExtension());
    return true;
}

bool PresetManager::loadLoosePreset (std::unique_ptr<kvb::Preset> preset, juce::Component* parent)
{
    const bool loadable = preset != nullptr && preset->isValid() && EffectsChain::isChainStateXml (preset->state.get());
    const auto why = loadable ? whyNotLoadable (*preset) : juce::String();
    if (! loadable || why.isNotEmpty())
    {
        if (why.isNotEmpty())
            juce::Logger::writeToLog ("Preset \"" + preset->name + "\" could not be loaded: " + why);
        reportFailure (parent, "Preset Load Failure\nUnable to load preset!");
        return false;
    }

    loosePreset = std::move (preset);
    return loadPreset (*loosePreset, nullptr);
}

void PresetManager::reportFailure (juce::Component* parent, const juce::String& message)
{
    if (showFailureMessage != nullptr && parent != nullptr)
        showFailureMessage (parent, message);
}

} // namespace gsc
