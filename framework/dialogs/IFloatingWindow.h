#pragma once

namespace cmn
{
/** Marks an in-editor floating window, whatever its content type, so that code holding only a
    component can tell one apart. */
class IFloatingWindow
{
public:
    virtual ~IFloatingWindow() = default;
};

} // namespace cmn
