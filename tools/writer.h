// Writing a stream of blocks on a second thread, so that copying one block
// into the page cache overlaps with reading and converting the next.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class BackgroundWriter {
public:
    explicit BackgroundWriter(int fd);
    ~BackgroundWriter();  // waits for what was handed over
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Hands over len bytes at p, after waiting until the block handed over
    // before is written: p must stay untouched until the next call. False,
    // and nothing handed over, once a write has failed.
    bool Write(const uint8_t* p, size_t len);

    // Waits until everything is written; false when a write failed.
    bool Finish();

private:
    void Run();

    int fd_;
    const uint8_t* pending_ = nullptr;
    size_t len_ = 0;
    bool busy_ = false, stop_ = false, failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
