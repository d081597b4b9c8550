#pragma once

#include "plugin_base/state/FileListener.h"

#include <juce_data_structures/juce_data_structures.h>
#include <set>

namespace kvb
{

/** An XML document read from a watched file into a value tree. A reload keeps values the new
    file lacks and reports every property whose value changed. */
class XmlFileState : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void filePropertyChanged (const juce::Identifier& name, const juce::var& newValue) = 0;
    };

    explicit XmlFileState (FileListener& fileListener);
    ~XmlFileState() override;

    /** Reads the file again. False, with the tree unchanged, when the file is missing, is not
        a regular file, is larger than BoundedXml::maxFileSize or does not parse. */
    bool reload();

    juce::ValueTree getTree() const;
    std::set<juce::String> getChangedProperties() const;

    juce::CriticalSection& getLock() noexcept { return lock; }
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void propertyChanged (const juce::Identifier& name, const juce::var& value);

    juce::CriticalSection lock;
    FileListener& fileListener;
    juce::ValueTree tree;
    juce::ListenerList<Listener> listeners;
    std::set<juce::String> changed;
};

} // namespace kvb
