#include "plugin_base/threads/ModulePin.h"

#include <dlfcn.h>

namespace kvb
{
void ModulePin::pinThisModule()
{
    // The module is found through an address of its own code. RTLD_NOLOAD: nothing where the
    // code is the program itself, which no one unloads.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&ModulePin::pinThisModule), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace kvb
