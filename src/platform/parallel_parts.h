// Work cut into parts run on a few threads at once: part 0 on the calling thread, the rest on
// threads started for the call and joined before it returns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// How many parts to cut `items` into: one per `itemsPerPart` items, at most `most` and at most
// the cores there are, at least 1.
inline unsigned partCount(size_t items, size_t itemsPerPart, unsigned most = 8) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = 1 + items / std::max<size_t>(itemsPerPart, 1);
    return static_cast<unsigned>(std::min<size_t>({wanted, most, cores}));
}

// Calls work(part) for every part in [0, parts); returns when all have returned.
template <class Work>
void runParts(unsigned parts, Work&& work) {
    std::vector<std::thread> pool;
    pool.reserve(parts > 0 ? parts - 1 : 0);
    for (unsigned part = 1; part < parts; ++part) pool.emplace_back([&work, part] { work(part); });
    if (parts > 0) work(0u);
    for (std::thread& thread : pool) thread.join();
}
