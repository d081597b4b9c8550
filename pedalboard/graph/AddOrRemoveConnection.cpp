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

void AddOrRemoveConnection::apply (bool removing)
{
    if (removing)
        chain.removeConnection (connection);
    else
        chain.addConnection (connection);
}

bool AddOrRemoveConnection::perform()
{
    apply (remove);
    if (! wasDirty)
        chain.setPresetDirty (true);
    return true;
}

bool AddOrRemoveConnection::undo()
{
    apply (! remove);
    if (! wasDirty)
        chain.setPresetDirty (false);
    return true;
}

} // namespace gsc
