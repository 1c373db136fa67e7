// Writing on a second thread, so that copying one block into the page cache
// overlaps with reading and working on the next.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundWriter {
public:
    BackgroundWriter();
    ~BackgroundWriter();  // waits for what was handed over
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Hands over a write (true when it succeeded), after waiting until the
    // one handed over before is done: the data it writes must stay untouched
    // until the next call. False, and nothing handed over, once a write has
    // failed.
    bool Write(std::function<bool()> write);

    // Waits until everything is written; false when a write failed.
    bool Finish();

private:
    void Run();

    std::function<bool()> pending_;
    bool busy_ = false, stop_ = false, failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
