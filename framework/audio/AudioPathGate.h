#pragma once

#include <atomic>
#include <thread>

namespace cmn
{
/** Keeps the audio path apart from what rebuilds it. A host may prepare, release or reset the
    processor on one thread while another is inside its process call (out of the formats' rules,
    but hosts do), and a prepare frees and rebuilds buffers and oversamplers the audio path uses.

    The audio thread tries the gate once per block and never waits: a block that finds it closed
    renders silence. A prepare closes it, waiting for a block in progress to finish (a few tight
    attempts, then yielding between attempts), and opens it when done. Closing is re-entrant on
    the closing thread, since a host may answer a latency report made inside a prepare by
    releasing or preparing again on the same call stack.
*/
class AudioPathGate
{
public:
    /** Audio thread: one attempt; true when the block may run, and leaveBlock must follow. */
    bool tryEnterBlock() noexcept;
    void leaveBlock() noexcept;

    /** Any thread but the audio thread while it is inside a block: waits until no block runs. */
    void close() noexcept;
    void open() noexcept;

    /** A block's hold on the gate, for the scope of one process call. */
    class ScopedBlock
    {
    public:
        explicit ScopedBlock (AudioPathGate& g) noexcept : gate (g), entered (g.tryEnterBlock()) {}
        ~ScopedBlock()
        {
            if (entered)
                gate.leaveBlock();
        }
        bool isEntered() const noexcept { return entered; }

    private:
        AudioPathGate& gate;
        const bool entered;
        ScopedBlock (const ScopedBlock&) = delete;
        ScopedBlock& operator= (const ScopedBlock&) = delete;
    };

    /** The gate closed for the scope of a prepare, release or reset. */
    class ScopedClosure
    {
    public:
        explicit ScopedClosure (AudioPathGate& g) noexcept : gate (g) { gate.close(); }
        ~ScopedClosure() { gate.open(); }

    private:
        AudioPathGate& gate;
        ScopedClosure (const ScopedClosure&) = delete;
        ScopedClosure& operator= (const ScopedClosure&) = delete;
    };

private:
    std::atomic<int> flag { 0 };
    // The thread that closed the gate, and how deeply; the depth is only that thread's.
    std::atomic<std::thread::id> closer {};
    int depth = 0;
};

} // namespace cmn
