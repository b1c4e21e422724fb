// The ascending order of a series of values and their ranks, by a radix sort of the values' bit
// patterns: the ranks of the sorting measures (the non-parametric Kling-Gupta efficiency).
//
// A double's bits, with the sign bit flipped for a positive value and every bit flipped for a
// negative one, order as unsigned integers exactly as the values order as numbers (OrderedKey);
// -0.0 takes the key of +0.0, so that the two zeros are one value, as they compare. A radix sort of
// those keys, a stable counting pass per digit from the highest digit in which they differ, is
// stable: equal values keep their step order.
// Tied values share the average of their 1-based ranks, (first + last) / 2 + 1 for 0-based places
// first and last, which is carried twice, as the whole number first + last + 2, exact in any type.
// No value may be a NaN (the pairs hold none).
//
// VisitInOrder visits the values in ascending order, equal values in step order, each with its
// place and its tie's rank. A long series is sorted a part at a time, so that its buffers stay a
// fraction of the series (about 6 bytes a value, where a sort of the whole needs 24): a sample of
// its keys spreads them over 65,536 buckets that keep their order, one pass counts each bucket,
// and the buckets are cut into two parts of about equal counts and each part into up to 257
// pieces. A part's values are gathered in one pass over the series, each straight into its piece;
// each piece is sorted where it lies, in the cache, and visited, and the pieces and parts follow
// one another in key order, so that the visits come exactly as a sort of the whole would give
// them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/measure_scratch.h"
#include "platform/series_span.h"

namespace rank_detail {

inline constexpr std::uint64_t signBit = 0x8000000000000000ull;

// The key whose unsigned order is the value's numeric order; both zeros give the key of +0.0.
inline std::uint64_t OrderedKey(double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t key = bits ^ (std::uint64_t(std::int64_t(bits) >> 63) | signBit);
    // -0.0 alone has the key just below +0.0's.
    return key + (key == signBit - 1);
}

// The value of a key (+0.0 for a zero).
inline double ValueOfKey(std::uint64_t key)
{
    return std::bit_cast<double>(key ^ ((key & signBit) ? signBit : ~std::uint64_t(0)));
}

// A piece this short is sorted by insertion; a longer one by its highest digit (of the bits that it
// sorts on), and each of its pieces in turn on the bits below. While the piece is in the cache the
// digit has about half as many values as the piece has keys (up to 13 bits), so that its pieces
// hold one or two keys and insertion, whose every key costs a mispredicted branch, has little to
// do; beyond, 8 bits (256 places to write to at once, few enough for the address translation's
// cache).
inline constexpr size_t insertionPiece = 16;
inline constexpr size_t cachedPiece = size_t(1) << 16;
inline constexpr unsigned maxDigitBits = 13;

inline unsigned DigitBits(size_t count)
{
    if (count > cachedPiece)
        return 8;
    return std::clamp(unsigned(std::bit_width(count)) - 1, 2u, maxDigitBits);
}

// Sorts keys ascending, stably, with their payloads.
inline void InsertionSort(std::uint64_t* keys, std::uint32_t* payloads, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        const std::uint64_t key = keys[i];
        const std::uint32_t payload = payloads[i];
        size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j) {
            keys[j] = keys[j - 1];
            payloads[j] = payloads[j - 1];
        }
        keys[j] = key;
        payloads[j] = payload;
    }
}

// Sorts count keys ascending, stably, with their payloads, through the second pair of arrays (of
// count places) as the digits need: the keys are split by their highest digit below the highest bit
// in which two of them differ (a stable counting pass into the other pair), and each digit's keys
// sorted in turn on the bits below it; a few keys by insertion. Returns true when the sorted keys
// ended in the second pair.
inline bool SortKeys(std::uint64_t* keys, std::uint32_t* payloads, std::uint64_t* spareKeys,
                     std::uint32_t* sparePayloads, size_t count)
{
    if (count <= insertionPiece) {
        InsertionSort(keys, payloads, count);
        return false;
    }
    std::uint64_t any = 0;
    std::uint64_t all = ~std::uint64_t(0);
    for (size_t i = 0; i < count; ++i) {
        any |= keys[i];
        all &= keys[i];
    }
    const unsigned bits = unsigned(std::bit_width(any ^ all));
    if (bits == 0)
        return false;  // all equal
    const unsigned digit = std::min(DigitBits(count), bits);
    const unsigned shift = bits - digit;
    const size_t radix = size_t(1) << digit;
    const std::uint64_t mask = radix - 1;
    std::uint32_t starts[(size_t(1) << maxDigitBits) + 1];
    std::fill(starts, starts + radix + 1, 0u);
    for (size_t i = 0; i < count; ++i)
        ++starts[((keys[i] >> shift) & mask) + 1];
    for (size_t d = 0; d < radix; ++d)
        starts[d + 1] += starts[d];
    std::uint32_t places[size_t(1) << maxDigitBits];
    std::copy(starts, starts + radix, places);
    for (size_t i = 0; i < count; ++i) {
        const std::uint64_t key = keys[i];
        const std::uint32_t to = places[(key >> shift) & mask]++;
        spareKeys[to] = key;
        sparePayloads[to] = payloads[i];
    }
    // Each digit's keys sorted on the bits below it, where they are now; back into the second pair
    // where they ended in the first.
    for (size_t d = 0; d < radix; ++d) {
        const size_t first = starts[d];
        const size_t size = starts[d + 1] - first;
        if (size <= insertionPiece)
            InsertionSort(spareKeys + first, sparePayloads + first, size);
        else if (SortKeys(spareKeys + first, sparePayloads + first, keys + first, payloads + first, size)) {
            std::copy(keys + first, keys + first + size, spareKeys + first);
            std::copy(payloads + first, payloads + first + size, sparePayloads + first);
        }
    }
    return true;
}

// Visits sorted keys with their payloads, the first at place first: each with its tie's rank,
// twice.
template <class Visit>
void VisitSorted(const std::uint64_t* keys, const std::uint32_t* payloads, size_t count, size_t first, Visit& visit)
{
    for (size_t j = 0; j < count;) {
        size_t end = j + 1;
        while (end < count && keys[end] == keys[j])
            ++end;
        const std::uint64_t twiceRank = 2 * std::uint64_t(first + j) + (end - j) + 1;
        const double value = ValueOfKey(keys[j]);
        for (; j < end; ++j)
            visit(first + j, value, payloads[j], twiceRank);
    }
}

// A series up to this many values is sorted whole (its buffers are 24 bytes a value).
inline constexpr size_t wholeSeries = size_t(1) << 20;
// A longer one in this many parts of about equal counts (and one that holds a large bucket's
// excess), each of up to maxPieces pieces.
inline constexpr size_t parts = 2;
inline constexpr size_t maxParts = parts + 1;
inline constexpr size_t maxPieces = 257;
inline constexpr unsigned bucketBits = 16;
inline constexpr size_t sampleSize = 16384;

// A map of keys onto buckets that keeps their order: 2^16 buckets of equal widths over the range of
// a sample's keys, the keys below it in the first and those above in the last.
struct Buckets {
    std::uint64_t lowest = 0;
    unsigned shift = 0;
    size_t last = 0;  // the last bucket

    size_t of(std::uint64_t key) const
    {
        const std::uint64_t above = key >= lowest ? key - lowest : 0;
        return std::min(size_t(above >> shift), last);
    }
};

// The buckets of values from a sample, one value from each of sampleSize equal stretches at a place
// that a fixed sequence picks (so that a series with a period cannot fool it, and the same series
// always gives the same buckets; the order visited never depends on them).
inline Buckets SampledBuckets(const PairSide& values)
{
    const size_t stretch = values.count() / sampleSize;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t lowest = ~std::uint64_t(0);
    std::uint64_t highest = 0;
    for (size_t j = 0; j < sampleSize; ++j) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t key = OrderedKey(values.at(values.stepOf(j * stretch + size_t((state >> 33) % stretch))));
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }
    Buckets buckets;
    buckets.lowest = lowest;
    const unsigned width = unsigned(std::bit_width(highest - lowest));
    buckets.shift = width > bucketBits ? width - bucketBits : 0;
    buckets.last = size_t((highest - lowest) >> buckets.shift);
    return buckets;
}

// Consecutive buckets [first, end) and how many values they hold.
struct BucketRun {
    size_t first = 0;
    size_t end = 0;
    size_t count = 0;
};

// Cuts buckets [first, end) with their counts into runs of about target values each: a run ends
// with the bucket that takes it to target or more, and the last takes the rest, at most maxRuns of
// them. Returns their number.
inline size_t CutRuns(const std::uint32_t* counts, size_t first, size_t end, size_t target, BucketRun* runs,
                      size_t maxRuns)
{
    size_t made = 0;
    BucketRun run{first, first, 0};
    for (size_t bucket = first; bucket < end; ++bucket) {
        run.count += counts[bucket];
        if (run.count >= target && made + 1 < maxRuns && bucket + 1 < end) {
            run.end = bucket + 1;
            runs[made++] = run;
            run = BucketRun{bucket + 1, bucket + 1, 0};
        }
    }
    run.end = end;
    runs[made++] = run;
    return made;
}

}  // namespace rank_detail

namespace rank_detail {

// VisitInOrder, with the longest series that is sorted whole.
template <class Carry, class Visit>
void VisitInOrder(const PairSide& values, Carry& carry, ScratchArena& arena, Visit& visit, size_t wholeLimit)
{
    const size_t count = values.count();
    if (count == 0)
        return;
    // The buckets and their counts; a short series is one bucket.
    const bool whole = count <= std::max(wholeLimit, sampleSize);
    const Buckets buckets = whole ? Buckets{} : SampledBuckets(values);
    const size_t bucketCount = buckets.last + 1;
    ArenaLayout countsLayout;
    const size_t countsAt = countsLayout.place<std::uint32_t>(bucketCount);
    const size_t piecesAt = countsLayout.place<std::uint16_t>(bucketCount);
    std::byte* storage = arena.storage(countsLayout.bytes());
    std::uint32_t* counts = ArenaLayout::at<std::uint32_t>(storage, countsAt);
    if (whole) {
        counts[0] = std::uint32_t(count);
    } else {
        std::fill(counts, counts + bucketCount, 0u);
        values.forEachStretch([&](LONG first, LONG end, size_t) {
            for (LONG step = first; step < end; ++step)
                ++counts[buckets.of(OrderedKey(values.at(step)))];
        });
    }
    BucketRun partRuns[maxParts];
    const size_t partCount =
        CutRuns(counts, 0, bucketCount, (count + parts - 1) / parts, partRuns, whole ? 1 : maxParts);
    // Each part's pieces, and room for the largest part and the largest piece.
    BucketRun pieceRuns[maxParts][maxPieces];
    size_t pieceCounts[maxParts];
    size_t largestPart = 0;
    size_t largestPiece = 0;
    for (size_t p = 0; p < partCount; ++p) {
        const BucketRun& part = partRuns[p];
        pieceCounts[p] = CutRuns(counts, part.first, part.end, (part.count + maxPieces - 2) / (maxPieces - 1),
                                 pieceRuns[p], maxPieces);
        largestPart = std::max(largestPart, part.count);
        for (size_t q = 0; q < pieceCounts[p]; ++q)
            largestPiece = std::max(largestPiece, pieceRuns[p][q].count);
    }
    ArenaLayout layout = countsLayout;
    const size_t keysAt = layout.place<std::uint64_t>(largestPart + 1);  // and a slot for the others
    const size_t payloadsAt = layout.place<std::uint32_t>(largestPart + 1);
    const size_t spareKeysAt = layout.place<std::uint64_t>(largestPiece);
    const size_t sparePayloadsAt = layout.place<std::uint32_t>(largestPiece);
    storage = arena.storage(layout.bytes(), countsLayout.bytes());
    counts = ArenaLayout::at<std::uint32_t>(storage, countsAt);
    std::uint16_t* pieceOf = ArenaLayout::at<std::uint16_t>(storage, piecesAt);
    std::uint64_t* keys = ArenaLayout::at<std::uint64_t>(storage, keysAt);
    std::uint32_t* payloads = ArenaLayout::at<std::uint32_t>(storage, payloadsAt);
    std::uint64_t* spareKeys = ArenaLayout::at<std::uint64_t>(storage, spareKeysAt);
    std::uint32_t* sparePayloads = ArenaLayout::at<std::uint32_t>(storage, sparePayloadsAt);

    size_t visited = 0;
    for (size_t p = 0; p < partCount; ++p) {
        const BucketRun& part = partRuns[p];
        const BucketRun* pieces = pieceRuns[p];
        const size_t pieceCount = pieceCounts[p];
        // Where each piece's values go; the values of other parts go to the one slot past the part.
        const std::uint16_t elsewhere = std::uint16_t(pieceCount);
        std::fill(pieceOf, pieceOf + bucketCount, elsewhere);
        size_t next[maxPieces + 1];
        size_t start = 0;
        for (size_t q = 0; q < pieceCount; ++q) {
            std::fill(pieceOf + pieces[q].first, pieceOf + pieces[q].end, std::uint16_t(q));
            next[q] = start;
            start += pieces[q].count;
        }
        next[elsewhere] = part.count;
        // The part's keys with their payloads, each into its piece in step order; a value of another
        // part is written to the slot past the part and left there, so that the loop has no branch.
        values.forEachStretch([&](LONG first, LONG end, size_t index) {
            for (LONG step = first; step < end; ++step, ++index) {
                const std::uint64_t key = OrderedKey(values.at(step));
                const std::uint16_t piece = pieceOf[buckets.of(key)];
                const size_t to = next[piece];
                keys[to] = key;
                payloads[to] = std::uint32_t(carry(index));
                next[piece] = to + (piece != elsewhere);
            }
        });
        // Each piece sorted where it lies, and visited.
        size_t first = 0;
        for (size_t q = 0; q < pieceCount; ++q) {
            const size_t size = pieces[q].count;
            if (SortKeys(keys + first, payloads + first, spareKeys, sparePayloads, size))
                VisitSorted(spareKeys, sparePayloads, size, visited, visit);
            else
                VisitSorted(keys + first, payloads + first, size, visited, visit);
            visited += size;
            first += size;
        }
    }
}

}  // namespace rank_detail

// Visits values in ascending order, equal values (both zeros alike) in step order:
// visit(place, value, payload, twiceRank) with place 0-based, the value (+0.0 for a zero), the
// payload that carry(index) gave for the value at 0-based place index among values, and
// first + last + 2 of its tie's places. The sorting buffers come from arena.
template <class Carry, class Visit>
void VisitInOrder(const PairSide& values, Carry&& carry, ScratchArena& arena, Visit&& visit)
{
    rank_detail::VisitInOrder(values, carry, arena, visit, rank_detail::wholeSeries);
}

// Sorts count values ascending where they lie, as std::sort does, but in linear time: a least
// significant digit radix sort of their keys, 8 bits a pass, in two arrays of the arena; a pass
// whose digit every key shares is left out. Both zeros come back as +0.0, which compares equal to
// -0.0, so every sum over the sorted values is what it is over std::sort's. No value may be a NaN.
inline void SortValues(double* values, size_t count, ScratchArena& arena)
{
    constexpr size_t shortSeries = 1024;
    if (count <= shortSeries) {
        std::sort(values, values + count);
        return;
    }
    constexpr unsigned bits = 8;
    constexpr unsigned passes = (64 + bits - 1) / bits;
    constexpr size_t radix = size_t(1) << bits;
    ArenaLayout layout;
    const size_t keysAt = layout.place<std::uint64_t>(count);
    const size_t spareAt = layout.place<std::uint64_t>(count);
    const size_t countsAt = layout.place<std::uint32_t>(passes * radix);
    std::byte* storage = arena.storage(layout.bytes());
    std::uint64_t* keys = ArenaLayout::at<std::uint64_t>(storage, keysAt);
    std::uint64_t* spare = ArenaLayout::at<std::uint64_t>(storage, spareAt);
    std::uint32_t* counts = ArenaLayout::at<std::uint32_t>(storage, countsAt);
    std::fill(counts, counts + passes * radix, 0u);
    for (size_t i = 0; i < count; ++i) {
        const std::uint64_t key = rank_detail::OrderedKey(values[i]);
        keys[i] = key;
        for (unsigned pass = 0; pass < passes; ++pass)
            ++counts[pass * radix + ((key >> (pass * bits)) & (radix - 1))];
    }
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::uint32_t* places = counts + pass * radix;
        const unsigned shift = pass * bits;
        if (places[(keys[0] >> shift) & (radix - 1)] == count)
            continue;
        std::uint32_t next = 0;
        for (size_t d = 0; d < radix; ++d) {
            const std::uint32_t size = places[d];
            places[d] = next;
            next += size;
        }
        for (size_t i = 0; i < count; ++i) {
            const std::uint64_t key = keys[i];
            spare[places[(key >> shift) & (radix - 1)]++] = key;
        }
        std::swap(keys, spare);
    }
    for (size_t i = 0; i < count; ++i)
        values[i] = rank_detail::ValueOfKey(keys[i]);
}
