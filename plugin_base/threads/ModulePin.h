#pragma once

namespace kvb
{
/** Keeps the module our code is linked into (the plug-in, or the program itself) in memory for
    the rest of the process.

    A thread of ours that a system call may hold for minutes (storage, network) is left to end
    on its own instead of being waited for; when the call returns, it runs this module's code
    again. Opening the module once more with RTLD_NODELETE, never to be closed, means a host's
    unload (dlclose) no longer unmaps that code, nor destroys the module's statics before the
    process exits. Any thread; more than once is fine. */
class ModulePin
{
public:
    static void pinThisModule();

private:
    ModulePin() = delete;
};
} // namespace kvb
