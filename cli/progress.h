// Progress of a long run on standard error, only when that is a terminal: the columns scored of
// all and the rate, redrawn a few times a second, and nothing once the output is redirected.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class Progress {
public:
    // shown false: counts, prints nothing.
    Progress(size_t total, bool shown);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more column scored; called from any thread.
    void advance() { done_.fetch_add(1, std::memory_order_relaxed); }
    // Stops drawing and clears the line.
    void finish();

    // Whether standard error is a terminal.
    static bool ErrorIsTerminal();

private:
    void draw();

    const size_t total_;
    std::atomic<size_t> done_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool drawn_ = false;
    std::thread drawer_;
};
