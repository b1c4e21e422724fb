// Progress of a long run on standard error, only when that is a terminal: the columns scored of
// all, the share of the measures done (which moves while one long column is scored) and the rate,
// redrawn a few times a second, and nothing once the output is redirected.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class Progress {
public:
    // shown false: counts, prints nothing. Each column takes partsPerColumn parts (its measures),
    // and the work before the first column partsBefore.
    Progress(size_t total, bool shown, size_t partsPerColumn = 1, size_t partsBefore = 0);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more column scored; called from any thread.
    void advance() { done_.fetch_add(1, std::memory_order_relaxed); }
    // One more part of a column done; called from any thread.
    void advancePart() { parts_.fetch_add(1, std::memory_order_relaxed); }
    // Stops drawing and clears the line.
    void finish();

    // Whether standard error is a terminal.
    static bool ErrorIsTerminal();

private:
    void draw();

    const size_t total_;
    const size_t partsPerColumn_;
    const size_t partsBefore_;
    std::atomic<size_t> done_{0};
    std::atomic<size_t> parts_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool drawn_ = false;
    std::thread drawer_;
};
