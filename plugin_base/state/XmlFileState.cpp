/*
 * Reads the watched file's XML into a value tree under the lock, keeps old top-level properties
 * that the new document lacks, and reports each changed property to listeners while recording its
 * name in the changed set. Edits made to the tree directly take the same reporting path through
 * the tree listener callback.
 */
#include "plugin_base/state/XmlFileState.h"

#include "plugin_base/io/BoundedXml.h"

namespace kvb
{

XmlFileState::XmlFileState (FileListener& fl) : fileListener (fl)
{
    tree.addListener (this);
}

XmlFileState::~XmlFileState()
{
    tree.removeListener (this);
}

bool XmlFileState::reload()
{
    const juce::ScopedLock sl (lock);

    const auto& file = fileListener.getFile();
    if (file.getFullPathName().isEmpty())
        return false;

    const auto xml = BoundedXml::parseFile (file);
    if (xml == nullptr)
        return false;

    // Detached so that replacing the tree and restoring old values do not also report through
    // valueTreePropertyChanged; the loop below does the reporting instead.
    tree.removeListener (this);

    const auto old = tree;
    tree = juce::ValueTree::fromXml (*xml);

    // Only names the old tree had are compared.
    for (int i = 0; i < old.getNumProperties(); ++i)
    {
        const auto name = old.getPropertyName (i);
        const auto& oldValue = old.getProperty (name);

        if (! tree.hasProperty (name))
            tree.setProperty (name, oldValue, nullptr);

        const auto& newValue = tree.getProperty (name);
        if (newValue != oldValue)
            propertyChanged (name, newValue);
    }

    tree.addListener (this);
    return true;
}

juce::ValueTree XmlFileState::getTree() const
{
    const juce::ScopedLock sl (lock);
    return tree;
}

std::set<juce::String> XmlFileState::getChangedProperties() const
{
    const juce::ScopedLock sl (lock);
    return changed;
}

void XmlFileState::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property)
{
    if (t == tree)
        propertyChanged (property, t.getProperty (property));
}

void XmlFileState::propertyChanged (const juce::Identifier& name, const juce::var& value)
{
    changed.insert (name.toString());
    listeners.call ([&] (Listener& l) { l.filePropertyChanged (name, value); });
}

} // namespace kvb
