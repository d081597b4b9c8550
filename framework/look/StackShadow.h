#pragma once

#include "framework/look/ShadowStack.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <unordered_map>

namespace cmn
{
/** The process-wide cache of single-layer drop shadows, one `ShadowStack` per id. Ids are the
    `fnv1aId` of a fixed name per kind of surface ("popup_menu_background", "bubble", ...).
    Message thread only; deleted at shutdown.
*/
class StackShadow : public juce::DeletedAtShutdown
{
public:
    StackShadow();
    ~StackShadow() override;

    /** Draws a blurred shadow of path, at the path's position, through the stack cached for id.
        The stack renders again only when the path's shape, the scale or the radius changed.
        pathCoveredOpaquely: the caller fills path, or a shape that holds it, with an opaque
        colour right after, so the part of the shadow under it is not drawn. */
    static void drawShadow (int id, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                            int radius, juce::Point<int> offset, bool pathCoveredOpaquely = false);

    /** The stack cached for id, or null when that id was never drawn. */
    ShadowStack* findStack (int id) const;

    JUCE_DECLARE_SINGLETON (StackShadow, false)

private:
    ShadowStack& getStack (int id);

    std::unordered_map<int, std::unique_ptr<ShadowStack>> stacks;

    JUCE_DECLARE_NON_COPYABLE (StackShadow)
};

} // namespace cmn
