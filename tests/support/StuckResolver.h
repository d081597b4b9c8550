#pragma once

// Defines getaddrinfo for the whole test program: include it in one source file per program.

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

/** A name server that does not answer for one name until the test lets it go: a lookup of
    "stuck.invalid" waits inside getaddrinfo (at most 30 s, then fails), as one does when the
    system's name server is unreachable. Every other name is looked up by the system. */
struct StuckResolver
{
    static constexpr const char* name = "stuck.invalid";

    static StuckResolver& get()
    {
        static auto* r = new StuckResolver(); // a held lookup may outlive the program's statics
        return *r;
    }

    /** Lookups from now on wait. */
    void hold()
    {
        const std::lock_guard<std::mutex> l (lock);
        released = false;
    }
    /** Waiting lookups fail now, later ones at once. */
    void release()
    {
        const std::lock_guard<std::mutex> l (lock);
        released = true;
        changed.notify_all();
    }
    int lookupsWaiting()
    {
        const std::lock_guard<std::mutex> l (lock);
        return waiting;
    }

    int lookUp()
    {
        std::unique_lock<std::mutex> l (lock);
        ++waiting;
        changed.wait_for (l, std::chrono::seconds (30), [this] { return released; });
        --waiting;
        return EAI_AGAIN;
    }

    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    bool released = true;
};

// Interposes the C library's: libcurl's resolver thread calls this one.
extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    if (node != nullptr && std::strcmp (node, StuckResolver::name) == 0)
        return StuckResolver::get().lookUp();
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return system (node, service, hints, res);
}
