#pragma once

#include <atomic>
#include <functional>
#include <utility>

/** Tells the host the output latency: writes the framework's latency field, a plain int that hosts read, through
    setLatencySamples, which calls into the host when the value changes (a VST3 host may answer at once, on the
    same thread, by preparing the plug-in again on another thread and waiting for it).

    So one thread writes at a time, no lock is held across the write, and no thread ever waits for another: a thread
    that finds a write in flight only asks for another one and returns, and the writing thread, once its write is
    done, writes again, reading the latency afresh, so the last value written is the newest. Claiming and asking are
    one atomic operation each, so the audio thread may write too. */
class OutputLatencyReport
{
public:
    /** writeLatency reads the latency now due and hands it to the framework. */
    explicit OutputLatencyReport (std::function<void()> writeLatency) : writeNow (std::move (writeLatency)) {}

    /** Writes now, unless another thread is writing: that thread then writes once more when it is done, and this
        returns at once. True when this thread wrote. Never waits. [any thread] */
    bool write()
    {
        auto current = state.load();

        for (;;)
        {
            if ((current & writing) != 0)
            {
                if (state.compare_exchange_weak (current, current | wanted))
                    return false;
            }
            else if (state.compare_exchange_weak (current, writing))
            {
                break;
            }
        }

        for (;;)
        {
            writeNow();

            auto expected = (int) writing;
            if (state.compare_exchange_strong (expected, 0))
                return true;

            // Another thread asked while this one wrote: what it wanted written may be newer than what was.
            state.store (writing);
        }
    }

private:
    enum : int
    {
        writing = 1,
        wanted = 2
    };

    std::function<void()> writeNow;
    std::atomic<int> state{ 0 };
};
