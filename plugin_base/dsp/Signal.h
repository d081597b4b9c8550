#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvb
{

/* A small single-threaded signal/slot kit. A Signal calls its slots in the
   order they were connected, on the emitting thread. A Connection is a handle
   that can end one link; it stays safe to use after the signal is gone. An
   object deriving from Trackable ends the links made to its member functions
   when it dies. Nothing here is thread-safe: connect, disconnect and emit from
   one thread (the message thread, in this plug-in). */

namespace detail
{
struct SlotState
{
    bool connected = true;
};
} // namespace detail

/** Handle to one signal-to-slot link. Copies refer to the same link. */
class Connection
{
public:
    Connection() = default;
    explicit Connection (std::weak_ptr<detail::SlotState> s) : state (std::move (s)) {}

    bool isConnected() const
    {
        const auto s = state.lock();
        return s != nullptr && s->connected;
    }

    void disconnect()
    {
        if (const auto s = state.lock())
            s->connected = false;
        state.reset();
    }

private:
    std::weak_ptr<detail::SlotState> state;
};

/** A Connection that ends its link when it goes out of scope. */
class ScopedConnection
{
public:
    ScopedConnection() = default;
    ScopedConnection (Connection c) : connection (std::move (c)) {}
    ~ScopedConnection() { connection.disconnect(); }

    ScopedConnection (ScopedConnection&& other) noexcept : connection (std::exchange (other.connection, {})) {}
    ScopedConnection& operator= (ScopedConnection&& other) noexcept
    {
        if (this != &other)
        {
            connection.disconnect();
            connection = std::exchange (other.connection, {});
        }
        return *this;
    }
    ScopedConnection (const ScopedConnection&) = delete;
    ScopedConnection& operator= (const ScopedConnection&) = delete;

    bool isConnected() const { return connection.isConnected(); }
    void disconnect() { connection.disconnect(); }
    Connection release() { return std::exchange (connection, {}); }

private:
    Connection connection;
};

/** Base of receivers: every link made to one of its member functions through
    Signal::connect ends when the object is destroyed. */
class Trackable
{
public:
    Trackable() = default;
    Trackable (const Trackable&) {}
    Trackable& operator= (const Trackable&) { return *this; }
    virtual ~Trackable() { disconnectAllTracked(); }

    void addTrackedConnection (Connection c) { tracked.push_back (std::move (c)); }

    void disconnectAllTracked()
    {
        for (auto& c : tracked)
            c.disconnect();
        tracked.clear();
    }

private:
    std::vector<Connection> tracked;
};

template <typename Signature>
class Signal;

template <typename... Args>
class Signal<void (Args...)>
{
public:
    using Slot = std::function<void (Args...)>;

    Signal() = default;
    ~Signal()
    {
        for (auto& s : slots)
            s->connected = false;
    }

    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;

    /** Connects a callable; the returned handle can end the link. */
    Connection connect (Slot slot)
    {
        compact();
        auto entry = std::make_shared<Entry> (std::move (slot));
        Connection c { std::weak_ptr<detail::SlotState> (entry) };
        slots.push_back (std::move (entry));
        return c;
    }

    /** Connects a member function of an object. When the object derives from
        Trackable, the link ends with it. */
    template <typename Object, typename Owner>
    Connection connect (Object* object, void (Owner::*method) (Args...))
    {
        auto c = connect ([object, method] (Args... args) { (object->*method) (std::forward<Args> (args)...); });
        if constexpr (std::is_base_of_v<Trackable, Object>)
            static_cast<Trackable*> (object)->addTrackedConnection (c);
        return c;
    }

    /** Calls every connected slot in connection order. Slots connected during
        the emission are not called by it; slots disconnected during it are
        skipped from then on. */
    void operator() (Args... args)
    {
        ++emitDepth;
        const auto count = slots.size();
        for (size_t i = 0; i < count; ++i)
        {
            // Hold the entry: a slot may disconnect itself or clear the signal.
            auto entry = slots[i];
            if (entry->connected)
                entry->slot (args...);
        }
        --emitDepth;
        compact();
    }

    void disconnectAll()
    {
        for (auto& s : slots)
            s->connected = false;
        compact();
    }

    size_t getNumConnections() const
    {
        size_t n = 0;
        for (auto& s : slots)
            n += s->connected ? 1 : 0;
        return n;
    }

private:
    struct Entry : detail::SlotState
    {
        explicit Entry (Slot s) : slot (std::move (s)) {}
        Slot slot;
    };

    void compact()
    {
        if (emitDepth > 0)
            return;
        std::erase_if (slots, [] (const auto& s) { return ! s->connected; });
    }

    std::vector<std::shared_ptr<Entry>> slots;
    int emitDepth = 0;
};

} // namespace kvb
