/*
 * Passes writes one at a time from the caller to its own thread: busy_ stands from the handing
 * over in Write until Run has the result.
 */
#include "writer.h"

#include <utility>

BackgroundWriter::BackgroundWriter() : thread_(&BackgroundWriter::Run, this) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || stop_; });
        // Waking with busy_ clear means that stop_ is set.
        if (!busy_) return;
        std::function<bool()> write = std::move(pending_);
        lock.unlock();
        bool ok = write();
        lock.lock();
        if (!ok) failed_ = true;
        busy_ = false;
        // One condition variable serves both directions, so all waiters are woken and each tests
        // its own condition again.
        changed_.notify_all();
    }
}

bool BackgroundWriter::Write(std::function<bool()> write) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        if (failed_) return false;
        pending_ = std::move(write);
        busy_ = true;
    }
    changed_.notify_all();
    return true;
}

bool BackgroundWriter::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    return !failed_;
}
