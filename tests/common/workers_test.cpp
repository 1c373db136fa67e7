/*
 * Checks the thread helpers by giving them jobs that record their own progress in counters and
 * lists captured by reference. The test body compares those records after RunJobs, Worker::Wait or
 * RunPipeline returns, so the checks also rely on no job still running by then. Short sleeps and
 * yields inside the jobs give the threads a chance to overlap, and jobs that must meet another
 * thread wait with a deadline.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "workers.h"

namespace vexmoor {

namespace {

using namespace std::chrono_literals;

// Waits, for at most 10 seconds, until `ready` holds; whether it did.
template <class F>
bool WaitUntil(F ready) {
    // The deadline turns a meeting that never happens into a false result instead of a test that
    // hangs.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!ready())
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::yield();
    return true;
}

TEST(UsableCores, FollowsTheAffinityMaskUpToTheCap) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The cap here is far above CPU_SETSIZE, so the mask alone decides the count. A cap of 0 still
    // gives one core.
    EXPECT_EQ(UsableCores(1 << 20), CPU_COUNT(&all));
    EXPECT_EQ(UsableCores(1), 1);
    EXPECT_EQ(UsableCores(0), 1);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest CPU of the current mask, since the process may not be allowed to run on CPU
    // 0.
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    int pinned = UsableCores(8);
    // The full mask is put back before the result is checked, so a wrong count does not leave
    // later tests pinned to one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
}

TEST(RunJobs, RunsEveryJobOnceOnAtMostItsThreads) {
    for (int threads : {1, 2, 3, 8})
        for (int jobs : {0, 1, 2, 7, 200}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(jobs));
            std::atomic<int> running{0}, most{0};
            bool ok = RunJobs(jobs, threads, [&](int k) {
                int now = ++running;
                // Raises the maximum without a lock. When the exchange fails, m is reloaded with
                // the current maximum: with now at 3 and most at 2 it stores 3, but if another
                // thread has stored 4 meanwhile, the loop ends and 4 stays.
                for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {}
                std::this_thread::yield();
                runs[size_t(k)]++;
                running--;
                return true;
            });
            EXPECT_TRUE(ok);
            for (int k = 0; k < jobs; k++)
                EXPECT_EQ(runs[size_t(k)], 1) << jobs << " jobs on " << threads << ", job " << k;
            EXPECT_LE(most, threads) << jobs << " jobs on " << threads;
        }
}

// Every job asked for runs at the same time as the others: a job that waits
// for the rest to begin finds them.
TEST(RunJobs, GivesEachCallAllTheThreadsItAsksFor) {
    for (int threads : {2, 4, 6}) {
        std::atomic<int> begun{0};
        bool ok = RunJobs(threads, threads, [&](int) {
            begun++;
            // No job returns before all have begun. With threads at 4 and only three running, the
            // fourth job would never begin, the three would time out, and RunJobs would return
            // false.
            return WaitUntil([&] { return begun == threads; });
        });
        EXPECT_TRUE(ok) << threads;
    }
}

TEST(RunJobs, OnOneThreadTheCallerRunsThemInOrder) {
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    EXPECT_TRUE(RunJobs(5, 1, [&](int k) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // The list needs no lock because every job runs on the calling thread.
        order.push_back(k);
        return true;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// After a job fails no later one begins, and the call returns only once the
// jobs under way have ended.
TEST(RunJobs, AFailedJobStopsTheJobsNotYetBegun) {
    std::vector<int> order;
    EXPECT_FALSE(RunJobs(6, 1, [&](int k) {
        order.push_back(k);
        return k != 2;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    for (int threads : {2, 4}) {
        constexpr int JOBS = 2000, FAILING = 30;
        std::vector<std::atomic<int>> begun(JOBS), ended(JOBS);
        bool ok = RunJobs(JOBS, threads, [&](int k) {
            begun[size_t(k)]++;
            // The failing job returns at once while the others sleep, so the failure comes when
            // most of the 2000 jobs have not begun. That makes the check that last stays below
            // JOBS - 1 meaningful.
            std::this_thread::sleep_for(k == FAILING ? 0ms : 1ms);
            ended[size_t(k)]++;
            return k != FAILING;
        });
        EXPECT_FALSE(ok);
        // Jobs begin in order: those begun are the first ones, each once,
        // and every one of them has ended.
        int last = -1;
        while (last + 1 < JOBS && begun[size_t(last + 1)] == 1) last++;
        EXPECT_GE(last, FAILING) << threads;
        EXPECT_LT(last, JOBS - 1) << threads;
        // Past last every count must be 0, so a job begun out of order after a gap shows up here.
        for (int k = 0; k < JOBS; k++) {
            EXPECT_EQ(begun[size_t(k)], k <= last ? 1 : 0) << threads << " threads, job " << k;
            EXPECT_EQ(ended[size_t(k)], begun[size_t(k)]) << threads << " threads, job " << k;
        }
    }
}

TEST(RunJobs, AJobsExceptionReachesTheCallerOnceTheOthersHaveEnded) {
    for (int threads : {1, 3}) {
        std::atomic<int> begun{0}, ended{0};
        try {
            RunJobs(500, threads, [&](int k) {
                begun++;
                if (k == 4) throw std::runtime_error("job 4");
                std::this_thread::sleep_for(1ms);
                ended++;
                return true;
            });
            ADD_FAILURE() << "no exception, " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 4");
        }
        // Job 4 raises begun but throws before it raises ended, hence the difference of one. On
        // one thread that is 5 begun and 4 ended.
        EXPECT_EQ(ended, begun - 1) << threads;
        EXPECT_LT(begun, 500) << threads;
    }
}

// The merge's stages call RunJobs from jobs of the pool.
TEST(RunJobs, JobsMayRunJobsOfTheirOwn) {
    std::atomic<int> inner{0};
    // The outer jobs may hold all six threads while each asks for four more, so an inner call that
    // could only wait for a free thread would hang. The total is 6 times 8, or 48.
    EXPECT_TRUE(RunJobs(6, 6, [&](int) {
        return RunJobs(8, 4, [&](int) {
            inner++;
            return true;
        });
    }));
    EXPECT_EQ(inner, 48);
}

TEST(Worker, RunsItsJobsOneAtATimeBesideTheCallerInOrder) {
    Worker w;
    std::atomic<bool> started{false};
    // The job runs while the caller goes on: it sees what the caller does
    // after Start.
    ASSERT_TRUE(w.Start([&] { return WaitUntil([&] { return started.load(); }); }));
    started = true;
    // Wait hands back the job's own result. Had Start run the job to its end before returning, the
    // job would have timed out and this would be false.
    EXPECT_TRUE(w.Wait());

    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0};
    // Each job gets its own copy of k, as the loop may have moved on by the time the job runs.
    for (int k = 0; k < 20; k++)
        ASSERT_TRUE(w.Start([&, k] {
            // The count is 1 only if no other job is between this line and the decrement below.
            EXPECT_EQ(++running, 1);
            std::this_thread::yield();
            std::lock_guard<std::mutex> hold(m);
            order.push_back(k);
            running--;
            return true;
        }));
    EXPECT_TRUE(w.Wait());
    ASSERT_EQ(order.size(), 20u);
    for (int k = 0; k < 20; k++) EXPECT_EQ(order[size_t(k)], k);
}

TEST(Worker, StartsNothingOnceAJobHasFailed) {
    Worker w;
    int runs = 0;
    ASSERT_TRUE(w.Start([&] { return ++runs, false; }));
    // Start must know how the earlier job ended before it takes another, since it refuses this one
    // and leaves runs at 1.
    EXPECT_FALSE(w.Start([&] { return ++runs, true; }));
    EXPECT_FALSE(w.Wait());
    EXPECT_EQ(runs, 1);
}

// Step k is read, worked on and written in that order; each stage takes the
// steps in order; a slot is read again only once its step is written.
TEST(RunPipeline, StagesTakeTheStepsInOrderAndReuseOnlyWrittenSlots) {
    constexpr int STEPS = 40;
    // Each stage raises its own counter as its last act, so a counter is the number of steps that
    // stage has finished.
    std::atomic<int> read{0}, worked{0}, written{0};
    std::atomic<bool> bad{false};
    auto check = [&](bool good) {
        if (!good) bad = true;
    };
    bool ok = RunPipeline(
        STEPS,
        [&](int k, int slot) {
            // Step k reuses the slot of step k - 3, so steps 0 to k - 3 must be written first,
            // which makes written at least k - 2. Step 5, for example, takes slot 2 from step 2
            // and needs written to be 3 or more.
            check(slot == k % 3 && read == k && written >= k - 2);
            std::this_thread::yield();
            read++;
            return true;
        },
        [&](int k, int slot) {
            check(slot == k % 3 && worked == k && read > k);
            worked++;
            return true;
        },
        [&](int k, int slot) {
            check(slot == k % 3 && written == k && worked > k);
            std::this_thread::yield();
            written++;
            return true;
        });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(bad);
    EXPECT_EQ(written, STEPS);
}

TEST(RunPipeline, StopsAfterTheFirstStageThatFails) {
    struct Case {
        const char* stage;
        // A failure in the first read must leave the work and write stages uncalled.
        int failing;
    } cases[] = {{"read", 5}, {"work", 5}, {"write", 5}, {"read", 0}};
    for (const Case& c : cases) {
        std::string stage = c.stage;
        std::atomic<int> worked{0}, written{0}, last_read{-1};
        bool ok = RunPipeline(
            20,
            [&](int k, int) {
                last_read = k;
                return !(stage == "read" && k == c.failing);
            },
            [&](int k, int) {
                worked++;
                return !(stage == "work" && k == c.failing);
            },
            [&](int k, int) {
                written++;
                return !(stage == "write" && k == c.failing);
            });
        EXPECT_FALSE(ok) << c.stage;
        // The step that failed goes no further, and no step after a failed
        // one is written.
        const int f = c.failing;
        if (stage == "read") {
            EXPECT_EQ(worked, f);
        } else if (stage == "work") {
            // The work stage counts its failing call too, so a failure at step 5 gives 6.
            EXPECT_EQ(worked, f + 1);
        }
        // Equality also demands that the steps before the failed one still get written: a failure
        // at step 5 gives 5 writes, or 6 when the write itself fails.
        EXPECT_EQ(written, stage == "write" ? f + 1 : f) << c.stage;
        EXPECT_LE(worked, f + 2) << c.stage;
        // Step f + 3 would need the slot of step f, which is never written successfully, so
        // reading can get no further than f + 2.
        EXPECT_LE(last_read, f + 2) << c.stage;
    }
}

}  // namespace

}  // namespace vexmoor
