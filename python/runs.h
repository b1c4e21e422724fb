// Scoring many runs at once: the rows of a (runs, time) array on several threads, with the GIL
// released.
//
// Each row is scored by exactly the function that scores a single series, so every row's result is
// bit for bit what the 1-D call gives. Threads take rows from a shared counter in blocks and write
// each result into the row's own place, so the output does not depend on the timing. The first
// exception of any row (by row order) is kept and rethrown once every thread has stopped.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace rivurorudo_python {

// threads 0 means every processor.
inline unsigned ThreadCount(unsigned requested, std::size_t rows)
{
    unsigned threads = requested ? requested : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(rows, 1)));
}

// Calls score(row, worker) for every row in [0, rows); worker (0 .. threads - 1) names the thread,
// so that score can use per-thread buffers. Rethrows the exception of the lowest failing row.
template <class Score>
void ForEachRow(std::size_t rows, unsigned threads, Score score)
{
    threads = ThreadCount(threads, rows);
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::size_t failedRow = rows;
    std::exception_ptr failure;
    // Blocks small enough to balance uneven rows, large enough that the counter is not contended.
    const std::size_t block = std::max<std::size_t>(1, rows / (threads * 16));

    auto work = [&](unsigned worker) {
        for (;;) {
            const std::size_t first = next.fetch_add(block);
            if (first >= rows)
                return;
            const std::size_t last = std::min(rows, first + block);
            for (std::size_t row = first; row < last; ++row) {
                try {
                    score(row, worker);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failureLock);
                    if (row < failedRow) {
                        failedRow = row;
                        failure = std::current_exception();
                    }
                }
            }
        }
    };

    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        try {
            for (unsigned worker = 1; worker < threads; ++worker)
                pool.emplace_back(work, worker);
        } catch (...) {
            // Fewer threads than asked for: the ones that started and this one do the work.
        }
        work(0);
        for (auto& thread : pool)
            thread.join();
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace rivurorudo_python
