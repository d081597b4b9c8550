/*
 * Undoable action that adds or removes one chain connection, with undo doing the opposite. It
 * marks the preset dirty only when the preset was clean as the action was built.
 */
#include "pedalboard/graph/AddOrRemoveConnection.h"

#include "pedalboard/graph/EffectsChain.h"

namespace gsc
{

AddOrRemoveConnection::AddOrRemoveConnection (EffectsChain& c, const ConnectionInfo& info, bool shouldRemove)
    : chain (c),
      connection (info),
      remove (shouldRemove),
      wasDirty (c.isPresetDirty())
{
}

// Removal always reports success, while adding returns the chain's verdict.
bool AddOrRemoveConnection::apply (bool removing)
{
    if (! removing)
        return chain.addConnection (connection);
    chain.removeConnection (connection);
    return true;
}

bool AddOrRemoveConnection::perform()
{
    // A connection the chain refuses leaves the graph as it was: nothing to record.
    if (! apply (remove))
        return false;
    if (! wasDirty)
        chain.setPresetDirty (true);
    return true;
}

// The dirty flag is cleared only if it was clean before the action, so earlier unsaved edits stay
// marked.
bool AddOrRemoveConnection::undo()
{
    if (! apply (! remove))
        return false;
    if (! wasDirty)
        chain.setPresetDirty (false);
    return true;
}

} // namespace gsc
