// The worker pool: every index done once, on states that no two threads share
// at a time, kept from one run to the next; a stop ends the taking of indices.
#include "common/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lumbrith {
namespace {

// A worker's state, marked busy while a piece of work uses it.
struct Probe {
    std::atomic<bool> busy{false};
};

TEST(WorkerPool, EveryIndexIsDoneOnceAndNoStateIsSharedAtATime) {
    int made = 0;
    WorkerPool<Probe> pool(3, [&] {
        ++made;
        return std::make_unique<Probe>();
    });
    EXPECT_EQ(pool.workers(), 3);
    std::vector<std::atomic<int>> done(200);
    std::atomic<bool> shared{false};  // a state used by two threads at once
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pool.run(static_cast<int>(done.size()), [&](Probe& probe, int i) {
            if (probe.busy.exchange(true)) shared = true;
            ++done[static_cast<std::size_t>(i)];
            std::this_thread::yield();
            probe.busy = false;
        }));
    }
    for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], 2) << i;
    EXPECT_FALSE(shared);
    EXPECT_EQ(made, 3);  // the states are made once and kept for both runs
}

TEST(WorkerPool, AStopEndsTheTakingOfIndices) {
    WorkerPool<Probe> pool(2, [] { return std::make_unique<Probe>(); });
    std::atomic<int> done{0}, asked{0};
    const bool whole = pool.run(
        1000, [&](Probe&, int) { ++done; }, [&] { return ++asked > 10; });
    EXPECT_FALSE(whole);
    EXPECT_LE(done, 10);  // asked before each index: no index after the stop
    EXPECT_GE(done, 1);
}

TEST(WorkerPool, NothingToDoAndOneWorkerAtLeast) {
    int made = 0;
    WorkerPool<Probe> pool(0, [&] {
        ++made;
        return std::make_unique<Probe>();
    });
    EXPECT_EQ(pool.workers(), 1);
    EXPECT_EQ(made, 1);
    int done = 0;
    EXPECT_TRUE(pool.run(0, [&](Probe&, int) { ++done; }));
    EXPECT_EQ(done, 0);
    // One worker takes the indices in order, on the calling thread.
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    EXPECT_TRUE(pool.run(5, [&](Probe&, int i) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace lumbrith
