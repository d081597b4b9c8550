#pragma once

#include "pedalboard/graph/ConnectionInfo.h"

#include <juce_data_structures/juce_data_structures.h>

namespace gsc
{

class EffectsChain;

/** Adds or removes one connection of the chain as an undoable step; undo does the
    opposite. Marks the preset modified, and undo restores the mark it found. */
class AddOrRemoveConnection : public juce::UndoableAction
{
public:
    AddOrRemoveConnection (EffectsChain& chain, const ConnectionInfo& connection, bool remove);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    const ConnectionInfo& getConnection() const noexcept { return connection; }

private:
    bool apply (bool removing);

    EffectsChain& chain;
    ConnectionInfo connection;
    bool remove;
    bool wasDirty;
};

} // namespace gsc
