// A pool of worker threads for independent pieces of work numbered 0..count-1
// (the samples of a batch, the replicates of a bootstrap): each worker takes the
// next number not yet taken, so a slow piece holds up only its own worker, and
// works on a state of its own (an engine object), made once for the pool and
// kept from one run to the next. What a piece computes depends on its number
// alone, never on the worker, so results are the same whatever the number of
// workers.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace lumbrith {

template <class State>
class WorkerPool {
public:
    // `workers` (at least 1) states made by `make`.
    WorkerPool(int workers, const std::function<std::unique_ptr<State>()>& make) {
        for (int k = 0; k < std::max(1, workers); ++k) states_.push_back(make());
    }
    int workers() const { return static_cast<int>(states_.size()); }

    // Calls work(state, index) for every index 0..count-1 on at most workers()
    // threads, the calling thread being one of them. A worker asks `stopped`
    // (when given) before each index and takes no more once it returns true;
    // then run returns false, with some indices not done.
    bool run(int count, const std::function<void(State&, int)>& work, const std::function<bool()>& stopped = nullptr) {
        std::atomic<int> next{0};
        std::atomic<bool> stop{false};
        auto worker = [&](State& state) {
            for (int i = next++; i < count; i = next++) {
                if (stopped && stopped()) {
                    stop = true;
                    return;
                }
                work(state, i);
            }
        };
        std::vector<std::thread> threads;
        for (int k = 1; k < std::min(workers(), count); ++k) threads.emplace_back(worker, std::ref(*states_[k]));
        worker(*states_[0]);
        for (std::thread& t : threads) t.join();
        return !stop;
    }

private:
    std::vector<std::unique_ptr<State>> states_;
};

}  // namespace lumbrith
