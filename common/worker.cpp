/*
 * Runs jobs one after another on a thread that the Worker owns, and builds a three-stage pipeline
 * from two such threads and the caller's. Start stores the job and sets busy_, Run takes it and
 * clears busy_ when it ends, and Wait sleeps until then. mutex_ guards these fields, and changed_
 * signals in both directions.
 */
#include "worker.h"

#include <utility>

namespace vexmoor {

// thread_ is declared last in the class, so the mutex and flags exist before Run uses them.
Worker::Worker() : thread_(&Worker::Run, this) {}

Worker::~Worker() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Worker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || stop_; });
        if (!busy_) return;
        std::function<bool()> job = std::move(pending_);
        lock.unlock();
        bool ok = job();
        lock.lock();
        if (!ok) failed_ = true;
        busy_ = false;
        changed_.notify_all();
    }
}

bool Worker::Start(std::function<bool()> job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        // Tested after the wait, so that a failure of the job before counts; failed_ is never
        // cleared.
        if (failed_) return false;
        pending_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
    return true;
}

bool Worker::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    return !failed_;
}

bool RunPipeline(int steps, const std::function<bool(int, int)>& read, const std::function<bool(int, int)>& work,
                 const std::function<bool(int, int)>& write) {
    constexpr int SLOTS = 3;
    Worker reader, writer;
    bool ok = steps <= 0 || reader.Start([&] { return read(0, 0); });
    for (int k = 0; ok && k < steps; k++) {
        if (!reader.Wait()) ok = false;
        // Slot (k + 1) % 3 was step k - 2's, written before step k - 1's
        // write began.
        else if (k + 1 < steps && !reader.Start([&read, k] { return read(k + 1, (k + 1) % SLOTS); })) ok = false;
        else if (!work(k, k % SLOTS)) ok = false;
        else if (!writer.Start([&write, k] { return write(k, k % SLOTS); })) ok = false;
    }
    // Both waits run even after a failure, because jobs under way still use the caller's
    // functions; the last write also ends here.
    bool read_ok = reader.Wait(), write_ok = writer.Wait();
    return ok && read_ok && write_ok;
}

}  // namespace vexmoor
