#pragma once

namespace kvb
{
/** Holds back the parameter-change notices a plug-in wrapper would send the host while a
    state that the host itself supplied is being restored: the host knows that state already,
    and a host that records every notice as an edit (Qtractor) would mark a session changed
    just by opening it. JUCE's parameter tree announces every value it replaces, and its VST2
    client has no way to keep that from the host, so the VST2 entry asks `isHeld` before it
    passes a parameter change on.

    Process-wide (a wrapper's host callback does not say which processor it speaks for): while
    one instance restores, a change announced by another instance at that moment is held back
    too. Any thread; lock-free. */
class HostNoticeHold
{
public:
    /** Holds notices for its lifetime; scopes nest and may overlap across threads. */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    static bool isHeld() noexcept;

private:
    HostNoticeHold() = delete;
};
} // namespace kvb
