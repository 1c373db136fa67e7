#include "writer.h"

#include "fileio.h"

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd), thread_(&BackgroundWriter::Run, this) {}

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
        if (!busy_) return;
        const uint8_t* p = pending_;
        size_t len = len_;
        lock.unlock();
        bool ok = WriteAll(fd_, p, len);
        lock.lock();
        if (!ok) failed_ = true;
        busy_ = false;
        changed_.notify_all();
    }
}

bool BackgroundWriter::Write(const uint8_t* p, size_t len) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        if (failed_) return false;
        pending_ = p;
        len_ = len;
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
