// Work cut into parts run on a few threads at once: the calling thread takes parts too, and
// the others come from one pool of threads kept for the life of the program, which wait a
// moment for the next work before they sleep (a picture is several pieces of work in a row).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

// The most parts partCount gives, whatever the cores: tests set 1 to compare the threaded
// paths with the single-threaded ones.
inline std::atomic<unsigned>& partLimit() {
    static std::atomic<unsigned> limit{UINT32_MAX};
    return limit;
}

// The cores this process may run on: hardware_concurrency counts every core of the machine,
// and more threads than the cores a `taskset` (or a container) leaves take turns on them,
// each waiting part handing its core back and forth with the working ones.
inline unsigned usableCores() {
    static const unsigned cores = [] {
#ifdef __linux__
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cores;
}

// How many parts to cut `items` into: one per `itemsPerPart` items, at most `most` and at most
// the cores there are, at least 1.
inline unsigned partCount(size_t items, size_t itemsPerPart, unsigned most = 8) {
    const unsigned cores = usableCores();
    const size_t wanted = 1 + items / std::max<size_t>(itemsPerPart, 1);
    return static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>({wanted, most, cores, partLimit().load()})));
}

namespace parallel_detail {

class Pool {
public:
    static constexpr unsigned kMostHelpers = 15;

    // False when the pool is already running work (work started from a part, or from another
    // thread): the caller then does without it.
    bool tryRun(unsigned parts, void (*call)(void*, unsigned), void* work) {
        bool expected = false;
        if (!busy_.compare_exchange_strong(expected, true)) return false;
        Job job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const unsigned helpers = std::min(parts - 1, kMostHelpers);
            while (threads_.size() < helpers) threads_.emplace_back([this] { serve(); });
            job_ = {job_.generation + 1, parts, call, work};
            job = job_;
            finished_.store(0);
            ticket_.store(job.generation << 32);
            announced_.store(job.generation);
        }
        wake_.notify_all();
        takeParts(job);
        while (finished_.load() < parts) std::this_thread::yield();
        busy_.store(false);
        return true;
    }

private:
    struct Job {
        uint64_t generation = 0;
        unsigned parts = 0;
        void (*call)(void*, unsigned) = nullptr;
        void* work = nullptr;
    };

    // Parts are handed out by a ticket that names its job, so a thread late for one piece of
    // work never takes a part of the next.
    void takeParts(const Job& job) {
        for (;;) {
            uint64_t ticket = ticket_.load();
            unsigned part;
            do {
                part = static_cast<unsigned>(ticket & 0xFFFFFFFFu);
                if (ticket >> 32 != job.generation || part >= job.parts) return;
            } while (!ticket_.compare_exchange_weak(ticket, ticket + 1));
            job.call(job.work, part);
            finished_.fetch_add(1);
        }
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            // a moment of looking before sleeping: the next piece of a picture comes soon
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (announced_.load() == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return job_.generation != seen; });
                job = job_;
            }
            seen = job.generation;
            takeParts(job);
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    Job job_;  // under mutex_
    std::atomic<uint64_t> announced_{0}, ticket_{0};
    std::atomic<unsigned> finished_{0};
};

// Never destroyed: its threads wait for work until the program ends.
inline Pool& pool() {
    static Pool* const kPool = new Pool;
    return *kPool;
}

}  // namespace parallel_detail

// Calls work(part) for every part in [0, parts); returns when all have returned.
template <class Work>
void runParts(unsigned parts, Work&& work) {
    if (parts == 0) return;
    if (parts == 1) {
        work(0u);
        return;
    }
    auto call = [](void* w, unsigned part) {
        (*static_cast<std::remove_reference_t<Work>*>(w))(part);
    };
    if (parallel_detail::pool().tryRun(parts, call, &work)) return;
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (unsigned part = 1; part < parts; ++part)
        threads.emplace_back([&work, part] { work(part); });
    work(0u);
    for (std::thread& thread : threads) thread.join();
}

// Calls work(task) for every task in [0, tasks), on `threads` threads that each take the next
// task not yet taken, so that a thread slowed by other work on the machine holds up no more
// than its task.
template <class Work>
void runTasks(size_t tasks, unsigned threads, Work&& work) {
    std::atomic<size_t> next{0};
    runParts(threads, [&](unsigned) {
        for (size_t task; (task = next++) < tasks;) work(task);
    });
}
