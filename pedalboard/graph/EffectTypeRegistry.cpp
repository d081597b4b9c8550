/*
 * Builds the process-wide map from type uid to block record once, from makeEffectTypeTable, and
 * serves lookups and block creation from it.
 */
#include "pedalboard/graph/EffectTypeRegistry.h"

namespace gsc
{

EffectTypeRegistry::EffectTypeRegistry (const std::vector<EffectTypeTableRow>& rows)
{
    for (const auto& row : rows)
        entries.emplace (row.first, row.second);
}

const EffectTypeRegistry& EffectTypeRegistry::getInstance()
{
    // A function-local static is initialised once, and thread-safely, so the table is built only
    // on the first call.
    static const EffectTypeRegistry registry { makeEffectTypeTable() };
    return registry;
}

const EffectTypeInfo* EffectTypeRegistry::find (const juce::String& uid) const
{
    const auto it = entries.find (uid);
    return it != entries.end() ? &it->second : nullptr;
}

std::unique_ptr<EffectBase> EffectTypeRegistry::create (const juce::String& uid, juce::UndoManager* undoManager) const
{
    // An unknown uid and a record without a factory both give null.
    if (const auto* info = find (uid); info != nullptr && info->factory != nullptr)
        return info->factory (undoManager);
    return nullptr;
}

} // namespace gsc
