#pragma once

namespace cmn
{
/** Marks a component that keeps receiving mouse events while an in-editor dialog is modal
    (a floating window the user may still drag). */
class IDraggableComponent
{
public:
    virtual ~IDraggableComponent() = default;
};

} // namespace cmn
