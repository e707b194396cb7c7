#ifndef SORTBENCH_TASKRUNNER_H
#define SORTBENCH_TASKRUNNER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include "runtime/eventpump.h"
#include "runtime/workercount.h"

// Work shared out over worker threads while the calling (GUI) thread keeps
// pumping events, so that the window never freezes.
// The workers' count is the sort's: see runtime/workercount.h.
namespace ParallelSort
{
namespace detail
{
// Runs task(i) for i = 0 .. uTasks - 1 on the workers, which take them in
// order, and calls whenDone(i) on the calling thread for each i in order
// once task i is done, pumping events meanwhile. A throw from the pump or
// from whenDone abandons the workers' tasks, waits for them and goes on. A
// worker that cannot start throws std::system_error with the system's code
// and sCannotStart as its message, once the workers already started are
// done.
template <typename Task, typename WhenDone>
void runTasks(size_t uTasks, Task task, WhenDone whenDone, std::atomic<bool>& isAbandoned, const char* sCannotStart)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> aDone(uTasks, 0);
    std::atomic<size_t> uNext(0);
    const auto work = [&] {
        for (size_t i = uNext.fetch_add(1); i < uTasks; i = uNext.fetch_add(1))
        {
            if (isAbandoned.load(std::memory_order_relaxed))
                return;
            task(i);
            std::lock_guard<std::mutex> lock(mutex);
            aDone[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::future<void> > aWorker;
    try
    {
        for (unsigned w = 0; w < workerCount() && w < uTasks; ++w)
        {
            try
            {
                aWorker.push_back(std::async(std::launch::async, work));
            }
            catch (const std::system_error& error)
            {
                // The system's reason alone (EAGAIN) would not say what
                // failed to start.
                throw std::system_error(error.code(), sCannotStart);
            }
        }
        for (size_t i = 0; i < uTasks; ++i)
        {
            for (;;)
            {
                EventPump::pumpEventsNow();
                std::unique_lock<std::mutex> lock(mutex);
                if (changed.wait_for(lock, std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS),
                                     [&] { return aDone[i] != 0; }))
                    break;
            }
            whenDone(i);
        }
        for (std::future<void>& worker : aWorker)
            worker.get();
    }
    catch (...)
    {
        isAbandoned.store(true, std::memory_order_relaxed);
        for (std::future<void>& worker : aWorker)
            worker.wait();
        throw;
    }
}
}
}

#endif
