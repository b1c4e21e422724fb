// A scoring thread's buffers, reused from one call to the next so that a kernel that collects,
// sorts or ranks its pairs allocates only while its series grow. A caller that scores many runs on
// a thread (the command-line program, the Python and R packages' many-runs calls) keeps one per
// thread and hands it to every kernel in its MeasureInput; without one, a kernel uses buffers of
// its own call, as the component's methods do.
//
// The pairs of a run (the steps where both series have a value, after the input's cleaning) are
// found once for every measure of the run that needs them as arrays (the sorting measures and the
// measures that collect them): the caller starts each run (startRun), and the first such measure
// finds them (analysis/pair_kernels.h, PairsOfRun); the others take them as they are. Every pair is
// read from the input's own spans, copied nowhere: the scratch holds only the steps that are left
// out. A measure that sorts works on its own copy in the sorting buffers, so every measure gets
// the doubles it gets alone. The series must not change within a run; a caller that never starts a
// run has the pairs found afresh by every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analysis/measure_cause.h"
#include "platform/series_span.h"

// Storage for a kernel's working arrays, grown to the largest size asked of it and kept. Its bytes
// hold whatever arrays of plain numbers the kernel lays out in them (an array of std::byte provides
// storage for objects of any such type); what they held is lost when it grows, unless kept is
// asked for.
class ScratchArena {
public:
    // At least bytes of storage, the first kept bytes of what it held before kept.
    std::byte* storage(size_t bytes, size_t kept = 0)
    {
        if (bytes > capacity_) {
            // Whole pages, and no more: a long series' buffers are the largest part of a thread's
            // memory, so the arena grows to what is asked, not by a factor.
            const size_t rounded = (bytes + 4095) / 4096 * 4096;
            std::unique_ptr<std::byte[]> grown(new std::byte[rounded]);
            if (kept > 0)
                std::memcpy(grown.get(), bytes_.get(), kept < capacity_ ? kept : capacity_);
            bytes_ = std::move(grown);
            capacity_ = rounded;
        }
        return bytes_.get();
    }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<std::byte[]> bytes_;
    size_t capacity_ = 0;
};

// Consecutive typed arrays within an arena's storage, each aligned to 64 bytes.
class ArenaLayout {
public:
    // Reserves count elements of T after the arrays placed so far; their place, once the storage is
    // known (at).
    template <class T>
    size_t place(size_t count)
    {
        const size_t offset = (end_ + 63) / 64 * 64;
        end_ = offset + count * sizeof(T);
        return offset;
    }
    size_t bytes() const { return end_; }
    template <class T>
    static T* at(std::byte* storage, size_t offset)
    {
        return reinterpret_cast<T*>(storage + offset);
    }

private:
    size_t end_ = 0;
};

// One side of pairs: the values of a series at its 0-based steps 0 .. steps - 1, but those left out
// (ascending): where a few steps are left out, the pairs are read from the series themselves, and
// only the steps left out are kept.
struct PairSide {
    ArraySpan series;  // at least steps values
    LONG steps = 0;
    std::span<const LONG> leftOut;

    PairSide() = default;
    // Every value of values.
    explicit PairSide(const ArraySpan& values) : series(values), steps(values.count) {}
    PairSide(const ArraySpan& series_, LONG steps_, std::span<const LONG> leftOut_)
        : series(series_), steps(steps_), leftOut(leftOut_)
    {
    }

    size_t count() const { return size_t(steps) - leftOut.size(); }
    double at(LONG step) const { return series.data[std::ptrdiff_t(step) * series.stride]; }
    // stretch(first, end, index) for each stretch of steps [first, end) that are all taken, in
    // order; index is the place of first's value among the values taken.
    template <class Stretch>
    void forEachStretch(Stretch&& stretch) const
    {
        LONG first = 0;
        size_t index = 0;
        for (const LONG gap : leftOut) {
            if (gap > first) {
                stretch(first, gap, index);
                index += size_t(gap - first);
            }
            first = gap + 1;
        }
        if (steps > first)
            stretch(first, steps, index);
    }
    // The step of the value at place index.
    LONG stepOf(size_t index) const
    {
        // leftOut[k] - k values are taken before leftOut[k]: the steps left out before the value are
        // those with leftOut[k] - k <= index.
        size_t low = 0;
        size_t high = leftOut.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (size_t(leftOut[middle]) - middle <= index)
                low = middle + 1;
            else
                high = middle;
        }
        return LONG(index + low);
    }
};

// The pairs' values in step order: the observed and the simulated side of the same steps.
struct PairSpans {
    PairSide observed;
    PairSide simulated;

    size_t count() const { return observed.count(); }
};

// The pairs of one input within one run, as PairsOfRun found them (or why they could not be read).
struct RunPairs {
    std::uint64_t run = 0;  // the run they were found in; 0: none
    // What they are the pairs of: both series as the input gave them, and its cleaning.
    ArraySpan observedSeries;
    ArraySpan simulatedSeries;
    bool removeZero = false;
    bool removeNegative = false;

    HRESULT code = S_OK;  // the reading's failure, with its cause
    MeasureCause cause;
    PairSpans spans;  // the pairs: the series, but the steps below
    std::vector<LONG> leftOut;
};

struct MeasureScratch {
    // A kernel's own collected values (CollectBuffers): any kernel may clear and fill
    // them, so nothing is kept in them from one call to the next.
    std::vector<double> observed;
    std::vector<double> simulated;

    // The run now scored (startRun), and the pairs found in it.
    std::uint64_t run = 0;
    RunPairs pairs;

    // The steps without a value of a series being described (the observed side of the sorting
    // measures).
    std::vector<LONG> seriesLeftOut;

    // The sorting measures' copies, selections and rank buffers, one measure at a time.
    ScratchArena sorting;
    // The observed side of a rank measure where no description holds it: each pair's rank and the
    // values sorted.
    ScratchArena ranks;

    // Starts a run: the pairs found from now on are kept for the measures that follow, on these
    // very series, until the next run starts.
    void startRun() { ++run; }

    // The memory it holds, for a caller that keeps scratches from call to call and lets a large one
    // go.
    size_t heldBytes() const
    {
        return (observed.capacity() + simulated.capacity()) * sizeof(double) +
               (pairs.leftOut.capacity() + seriesLeftOut.capacity()) * sizeof(LONG) + sorting.capacity() +
               ranks.capacity();
    }
};

// The input's scratch, or one of the call's own for a caller without one.
class ScratchOf {
public:
    explicit ScratchOf(MeasureScratch* given)
    {
        if (!given)
            given = &own_.emplace();
        scratch_ = given;
    }
    ScratchOf(const ScratchOf&) = delete;
    ScratchOf& operator=(const ScratchOf&) = delete;
    MeasureScratch& operator*() const { return *scratch_; }
    MeasureScratch* operator->() const { return scratch_; }

private:
    std::optional<MeasureScratch> own_;
    MeasureScratch* scratch_ = nullptr;
};
