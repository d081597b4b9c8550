#pragma once

#include "pedalboard/graph/EffectBase.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace gsc
{

/** One registered block type. */
struct EffectTypeInfo
{
    std::function<std::unique_ptr<EffectBase> (juce::UndoManager*)> factory;
    int category = 0;
    juce::String description;
};

using EffectTypeTableRow = std::pair<juce::String, EffectTypeInfo>;

/** A table row for a block class. The class keeps its identity as class-level
    constants, from which its own getTypeUid / getCategory answer too:

        static constexpr const char* typeUid = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
        static constexpr int category = EffectBase::driveCircuit;

    and is constructible from the undo manager its parameter tree should use. */
template <typename Block>
EffectTypeTableRow makeEffectTypeRow()
{
    return { juce::String (Block::typeUid),
             EffectTypeInfo { [] (juce::UndoManager* um) -> std::unique_ptr<EffectBase> { return std::make_unique<Block> (um); },
                              Block::category,
                              {} } };
}

/** The constant table of registered block types, in the order it is filled.
    Defined with the product's tables; adding a block type is one row there. */
std::vector<EffectTypeTableRow> makeEffectTypeTable();

/** Process-wide, read-only map from block type uid (exact, case-sensitive) to
    its record. Built on first use and never changed, so lookups from any thread
    need no lock. */
class EffectTypeRegistry
{
public:
    static const EffectTypeRegistry& getInstance();

    /** The record registered under exactly this uid, or none. */
    const EffectTypeInfo* find (const juce::String& uid) const;

    /** A new block of the type, or none for an unknown uid. */
    std::unique_ptr<EffectBase> create (const juce::String& uid, juce::UndoManager* undoManager) const;

    const std::map<juce::String, EffectTypeInfo>& getEntries() const noexcept { return entries; }

    /** Fills a registry from rows; the first row of a uid wins. */
    explicit EffectTypeRegistry (const std::vector<EffectTypeTableRow>& rows);

private:
    std::map<juce::String, EffectTypeInfo> entries;
};

} // namespace gsc
