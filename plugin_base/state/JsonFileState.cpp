#include "plugin_base/state/JsonFileState.h"

#include "plugin_base/io/BoundedXml.h"
#include "plugin_base/io/RegularFile.h"

namespace kvb
{

namespace
{
bool sameKind (const nlohmann::json& a, const nlohmann::json& b)
{
    // Integers, unsigned integers and floats are all numbers here.
    return a.type() == b.type() || (a.is_number() && b.is_number());
}
} // namespace

JsonFileState::JsonFileState (const juce::File& f) : file (f) {}

bool JsonFileState::reload()
{
    juce::MemoryBlock bytes;
    if (file.getFullPathName().isEmpty() || RegularFile::read (file, BoundedXml::maxFileSize, bytes) != RegularFile::Status::ok)
        return false;

    const auto* text = static_cast<const char*> (bytes.getData());
    auto parsed = nlohmann::json::parse (text, text + bytes.getSize(), nullptr, false);
    if (parsed.is_discarded())
        return false;

    const juce::ScopedLock sl (lock);

    // Merging old keys into a document that is not an object would throw; such a file is
    // unusable as a replacement for an object document.
    if (document.is_object() && ! parsed.is_object())
        return false;

    std::swap (document, parsed);
    const auto& previous = parsed;

    if (previous.is_object())
        for (auto it = previous.begin(); it != previous.end(); ++it)
        {
            auto found = document.find (it.key());
            if (found == document.end() || ! sameKind (*found, it.value()))
                document[it.key()] = it.value();

            if (document[it.key()] != it.value())
                changed.insert (it.key());
        }

    return true;
}

nlohmann::json JsonFileState::getDocument() const
{
    const juce::ScopedLock sl (lock);
    return document;
}

std::set<std::string> JsonFileState::getChangedKeys() const
{
    const juce::ScopedLock sl (lock);
    return changed;
}

} // namespace kvb
