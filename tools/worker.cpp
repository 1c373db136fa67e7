/*
 * Runs one job at a time on its own thread: Start stores the job and sets busy_, and Run takes it
 * and clears busy_ when it ends.
 */
#include "worker.h"

#include <utility>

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
        // The lock is released while the job runs, so that Start, Wait and the destructor wait on
        // changed_ and not on the mutex.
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
