// One job at a time on a second thread, so that copying a block into or out
// of the page cache overlaps with the work on another block.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vexmoor {

class Worker {
public:
    Worker();
    ~Worker();  // waits for the job under way
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts a job (which returns whether it succeeded) after waiting for
    // the one before: what the job works on is its own until the next Start
    // or Wait returns. False, and nothing started, once a job has failed.
    bool Start(std::function<bool()> job);

    // Waits for the last job; false when a job has failed.
    bool Wait();

private:
    void Run();

    std::function<bool()> pending_;
    bool busy_ = false, stop_ = false, failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// Runs `steps` steps through three stages, step k in slot k % 3 of the
// caller's buffers: read(k, slot) on one thread, work(k, slot) on the
// caller's, write(k, slot) on a third, so that reading step k + 1 and
// writing step k - 1 overlap the work on step k; each stage takes the steps
// in order. When step k is read, the steps before k - 1 are written. Stops
// after the first stage that fails, and returns false.
bool RunPipeline(int steps, const std::function<bool(int step, int slot)>& read,
                 const std::function<bool(int step, int slot)>& work,
                 const std::function<bool(int step, int slot)>& write);

}  // namespace vexmoor
