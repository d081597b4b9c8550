#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>
#include <set>

namespace kvb
{

/** A JSON document read from a file. A reload keeps each old value the new document lacks or
    holds with another type, and records the keys whose values changed. */
class JsonFileState
{
public:
    explicit JsonFileState (const juce::File& file);

    /** Reads the file again. False, with the document unchanged, when the file is missing, is
        a folder or does not parse as JSON. */
    bool reload();

    nlohmann::json getDocument() const;
    std::set<std::string> getChangedKeys() const;
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::CriticalSection lock;
    juce::File file;
    nlohmann::json document;
    std::set<std::string> changed;
};

} // namespace kvb
