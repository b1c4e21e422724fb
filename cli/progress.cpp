/*
 * Draws a status line for a long run from a thread of its own, while workers bump two atomic
 * counters that the thread reads. The mutex guards the finished flag; finish sets it, wakes the
 * thread out of its wait and joins it, so nothing is drawn after finish returns.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// Zero parts per column counts as one, which keeps the divisor in draw above zero for a run that
// has columns.
Progress::Progress(size_t total, bool shown, size_t partsPerColumn, size_t partsBefore)
    : total_(total), partsPerColumn_(partsPerColumn ? partsPerColumn : 1), partsBefore_(partsBefore)
{
    if (shown)
        drawer_ = std::thread([this] { draw(); });
}

bool Progress::ErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void Progress::draw()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // A short run ends before the first line is drawn.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return finished_; })) {
        const size_t done = done_.load(std::memory_order_relaxed);
        const size_t parts = parts_.load(std::memory_order_relaxed);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double share = std::min(1.0, double(parts) / double(total_ * partsPerColumn_ + partsBefore_));
        std::fprintf(stderr, "\rrivurorudo: %zu of %zu columns scored, %.1f columns/s, %.0f %% of the measures ",
                     done, total_, seconds > 0 ? double(done) / seconds : 0.0, share * 100);
        std::fflush(stderr);
        drawn_ = true;
    }
    // Without a drawn line there is nothing to clear, and no escape sequence goes out.
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void Progress::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    // The destructor calls finish again, and a hidden run has no thread; both pass here.
    if (drawer_.joinable())
        drawer_.join();
}
