/*
 * Exercises Signal, Connection, ScopedConnection and Trackable. Slots run in the order they were
 * connected, and a Connection handle disconnects one slot. A Trackable receiver ends its links
 * when it is destroyed. A ScopedConnection disconnects at the end of its scope, and a handle
 * outliving its signal reports it is disconnected. Slots may connect or disconnect slots while an
 * emission is running.
 */
#include "plugin_base/dsp/Signal.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Receiver : kvb::Trackable
{
    void onValue (int v) { received.push_back (v); }
    std::vector<int> received;
};
} // namespace

TEST (Signal, CallsSlotsInConnectionOrderUntilDisconnected)
{
    kvb::Signal<void (int)> signal;
    std::string log;
    // Only the first handle is kept; the second slot stays connected without any handle.
    auto a = signal.connect ([&] (int v) { log += "a" + std::to_string (v); });
    signal.connect ([&] (int v) { log += "b" + std::to_string (v); });

    signal (1);
    EXPECT_EQ (log, "a1b1");

    a.disconnect();
    EXPECT_FALSE (a.isConnected());
    signal (2);
    EXPECT_EQ (log, "a1b1b2");
    // A disconnected slot is removed from the count, not just skipped during emission.
    EXPECT_EQ (signal.getNumConnections(), 1u);
}

TEST (Signal, TrackableEndsItsLinksWhenItDies)
{
    kvb::Signal<void (int)> signal;
    kvb::Connection link;
    {
        Receiver r;
        link = signal.connect (&r, &Receiver::onValue);
        signal (7);
        EXPECT_EQ (r.received, std::vector<int> { 7 });
        EXPECT_TRUE (link.isConnected());
    }
    EXPECT_FALSE (link.isConnected());
    signal (8); // must not reach the dead receiver
    EXPECT_EQ (signal.getNumConnections(), 0u);
}

TEST (Signal, ScopedConnectionAndSignalLifetime)
{
    kvb::Connection survivor;
    {
        kvb::Signal<void()> signal;
        int calls = 0;
        {
            // Converting the returned Connection into a ScopedConnection ties the slot to this
            // block, so calls stays at 1 after the block ends.
            kvb::ScopedConnection scoped = signal.connect ([&] { ++calls; });
            signal();
        }
        signal();
        EXPECT_EQ (calls, 1);
        survivor = signal.connect ([] {});
    }
    // The signal is gone: the handle reports that and disconnecting is harmless.
    EXPECT_FALSE (survivor.isConnected());
    survivor.disconnect();
}

TEST (Signal, SlotsMayDisconnectAndConnectDuringEmission)
{
    kvb::Signal<void()> signal;
    std::string log;
    kvb::Connection second;
    // The lambda holds `first` and `second` by reference; both are assigned before the first
    // emission.
    kvb::Connection first = signal.connect ([&] {
        log += "1";
        second.disconnect(); // a later slot disconnected: skipped in this emission
        signal.connect ([&] { log += "n"; }); // joins from the next emission on
        first.disconnect(); // itself
    });
    second = signal.connect ([&] { log += "2"; });

    signal();
    EXPECT_EQ (log, "1");
    signal();
    // On the second emission the first and second slots are gone, and only the slot added during
    // the first emission runs.
    EXPECT_EQ (log, "1n");
}
