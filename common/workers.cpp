#include "workers.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vexmoor {

// The jobs of one call, taken in order by the caller and by up to `helpers`
// threads of the pool.
struct Batch {
    const std::function<bool(int)>* job = nullptr;
    int jobs = 0;
    int next = 0;     // the first job not yet begun
    int helpers = 0;  // threads of the pool it still wants
    int active = 0;   // threads of the pool taking its jobs
    bool failed = false;
    std::exception_ptr error;       // the first job's exception
    std::condition_variable ended;  // active fell to 0
};

namespace {

class Pool {
public:
    // Offers the batch to b.helpers threads, starting new ones when fewer
    // are free: each batch gets all the threads it asks for.
    void Open(Batch& b) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (; idle_ < promised_ + b.helpers; idle_++) std::thread([this] { Serve(); }).detach();
        open_.push_back(&b);
        promised_ += b.helpers;
        for (int k = 0; k < b.helpers; k++) wanted_.notify_one();
    }

    // Takes the batch's jobs that no thread has begun, then waits for the
    // threads of the pool to end theirs.
    void Finish(Batch& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        Take(b, lock);
        b.ended.wait(lock, [&b] { return b.active == 0; });
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wanted_.wait(lock, [this] { return !open_.empty(); });
            Batch& b = *open_.front();
            idle_--, promised_--, b.active++;
            if (--b.helpers == 0) open_.erase(open_.begin());
            Take(b, lock);
            idle_++;
            // The batch may be gone once the lock is let go.
            if (--b.active == 0) b.ended.notify_all();
        }
    }

    // Runs the batch's jobs in turn while it has any and none has failed.
    void Take(Batch& b, std::unique_lock<std::mutex>& lock) {
        while (!b.failed && b.next < b.jobs) {
            const int k = b.next++;
            lock.unlock();
            bool ok = false;
            std::exception_ptr error;
            try {
                ok = (*b.job)(k);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !b.error) b.error = error;
            if (!ok) b.failed = true;
        }
        Close(b);
    }

    // No more threads join a batch with nothing left to begin.
    void Close(Batch& b) {
        if (b.helpers == 0) return;
        open_.erase(std::find(open_.begin(), open_.end(), &b));
        promised_ -= b.helpers;
        b.helpers = 0;
    }

    std::mutex mutex_;
    std::condition_variable wanted_;  // a batch was opened
    std::vector<Batch*> open_;        // batches that want threads, oldest first
    int idle_ = 0;                    // threads waiting for a batch (or starting)
    int promised_ = 0;                // threads the open batches still want
};

// Never destroyed: its threads wait for work until the process ends, in
// whatever order the program's statics go at its exit.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

int UsableCores(int cap) {
    cpu_set_t cpus;
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : int(std::thread::hardware_concurrency());
    return std::max(1, std::min(n, cap));
}

bool RunJobs(int jobs, int threads, const std::function<bool(int)>& job) {
    if (std::min(jobs, threads) <= 1) {
        for (int k = 0; k < jobs; k++)
            if (!job(k)) return false;
        return true;
    }
    Batch b;
    b.job = &job;
    b.jobs = jobs;
    b.helpers = std::min(jobs, threads) - 1;
    ThePool().Open(b);
    ThePool().Finish(b);
    if (b.error) std::rethrow_exception(b.error);
    return !b.failed;
}

Worker::Worker() : run_([this](int) { return job_(); }), batch_(std::make_unique<Batch>()) {}

Worker::~Worker() {
    // An exception of a job nobody waited for is dropped with it.
    if (started_) ThePool().Finish(*batch_);
}

bool Worker::Start(std::function<bool()> job) {
    if (!Wait()) return false;
    job_ = std::move(job);
    Batch& b = *batch_;
    b.job = &run_;
    b.jobs = 1;
    b.next = 0;
    b.helpers = 1;
    b.failed = false;
    ThePool().Open(b);
    started_ = true;
    return true;
}

bool Worker::Wait() {
    if (!started_) return !failed_;
    started_ = false;
    ThePool().Finish(*batch_);
    if (batch_->failed) failed_ = true;
    if (batch_->error) std::rethrow_exception(std::exchange(batch_->error, nullptr));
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
    bool read_ok = reader.Wait(), write_ok = writer.Wait();
    return ok && read_ok && write_ok;
}

}  // namespace vexmoor
