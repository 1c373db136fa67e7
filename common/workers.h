// The threads of every program: one pool, whose threads are kept from call to
// call (a drawing's bands and a merge's chunks each use it hundreds of times),
// and the one rule for how many cores a piece of work may take.
#pragma once

#include <functional>
#include <memory>

namespace vexmoor {

// The cores this process may run on (its affinity mask), from 1 to `cap`:
// the most the work gains from.
int UsableCores(int cap);

// Runs job(0) to job(jobs - 1) on up to `threads` threads, the caller's
// included, and returns once every job begun has ended. Jobs begin in the
// order of their numbers; after a job fails (returns false) no further one
// begins, and RunJobs returns false. A job's exception is thrown again here,
// once the others begun have ended.
bool RunJobs(int jobs, int threads, const std::function<bool(int job)>& job);

struct Batch;

// One job at a time beside the caller, on a thread of the pool (or on the
// caller's own, when it waits for a job no thread has begun), so that copying
// a block into or out of the page cache overlaps with the work on another.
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

    // Waits for the last job; false when a job has failed. A job's exception
    // is thrown here.
    bool Wait();

private:
    std::function<bool()> job_;
    std::function<bool(int)> run_;  // job_, as a batch of one
    std::unique_ptr<Batch> batch_;
    bool started_ = false, failed_ = false;
};

// Runs `steps` steps through three stages, step k in slot k % 3 of the
// caller's buffers: read(k, slot) on one thread, work(k, slot) on the
// caller's, write(k, slot) on a third, so that reading step k + 1 and
// writing step k - 1 overlap the work on step k; each stage takes the steps
// in order. When step k is read, the steps before k - 2 are written (the
// step of its slot among them). Stops after the first stage that fails, and
// returns false.
bool RunPipeline(int steps, const std::function<bool(int step, int slot)>& read,
                 const std::function<bool(int step, int slot)>& work,
                 const std::function<bool(int step, int slot)>& write);

}  // namespace vexmoor
