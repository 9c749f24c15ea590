/*
 * Keeps every started thread until it is joined. Start first joins threads whose done flag is set,
 * then adds a new one. JoinAll takes the whole list under the lock and joins outside it.
 */
#include "platform/WorkerGroup.h"

void WorkerGroup::Start(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    // The flag is set after work() returns, so join here only waits for the thread to finish
    // exiting.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load())
            return false;
        w.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([work = std::move(work), done] {
                            work();
                            done->store(true);
                        }),
                        done});
}

void WorkerGroup::JoinAll()
{
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // Joining after the swap lets Start run meanwhile; those new workers are left for a later
        // JoinAll.
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        w.thread.join();
}
