#include "mergepass.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "columnruns.h"
#include "fileio.h"
#include "mergerule.h"
#include "square.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr int64_t CHUNK_RECORDS = int64_t(1) << 20 >> 3;  // 1 MiB of squares per buffer
constexpr size_t CHUNK_BYTES = size_t(CHUNK_RECORDS) * SQUARE_BYTES;

// The threads that merge a chunk's parts, the caller's included.
constexpr int MERGE_THREADS = 4;

int64_t Offset(const OpenedMap& m, int x, int y) { return SquareOffset(x, y, m.h.YY); }

// What one chunk of columns needs while it goes through the pipeline.
struct Slot {
    IoBuffer src{CHUNK_BYTES}, dst{CHUNK_BYTES};
    std::vector<uint8_t> flags = std::vector<uint8_t>(CHUNK_RECORDS);
    std::vector<Run> runs;
    std::vector<std::string> lines;  // the conflict lines of each part of the merge
    int i0 = 0, count = 0;
    int64_t first = 0;  // destination offset of the chunk's first square
    MergeFailure read = MergeFailure::none;
};

struct Copier {
    Copier(const BlockArgs& args, const OpenedMap& s, const OpenedMap& d, const ConflictList& c,
           const std::function<bool()>& before)
        : a(args), src(s), dst(d), conflicts(c), before_writing(before) {}

    const BlockArgs& a;
    const OpenedMap& src;
    const OpenedMap& dst;
    const ConflictList& conflicts;
    const std::function<bool()>& before_writing;
    bool writing = false;   // before_writing has said yes
    bool unmarked = false;  // before_writing has said no
    const int threads = UsableCores(MERGE_THREADS);
    Slot slots[3];

    // Reads columns [i0, i0 + count) of the block from both files (the
    // source only with "over"), placed for the writes to the destination,
    // each file in parts on several threads. Within one pass, the reads of a
    // chunk never meet a write still under way: they lie past it in the
    // direction of the pass.
    bool Read(Slot& sl, int i0, int count) {
        sl.i0 = i0;
        sl.count = count;
        sl.first = Offset(dst, a.x1 + i0, a.y1);
        int64_t from = Offset(src, a.x0 + i0, a.y0);
        int per_file = a.over ? threads : std::max(1, threads / 2);
        int jobs = a.over ? per_file : 2 * per_file;
        std::vector<char> src_ok(size_t(jobs), 1), dst_ok(size_t(jobs), 1);
        RunJobs(jobs, std::max(2, threads), [&](int job) {
            if (job < per_file)
                src_ok[size_t(job)] =
                    ReadColumnRunsPart(src.fd, sl.src.At(sl.first), from, src.h.YY, a.height, count, job, per_file);
            else
                dst_ok[size_t(job)] = ReadColumnRunsPart(dst.fd, sl.dst.At(sl.first), sl.first, dst.h.YY, a.height,
                                                         count, job - per_file, per_file);
            return true;
        });
        auto all = [](const std::vector<char>& ok) { return std::find(ok.begin(), ok.end(), 0) == ok.end(); };
        if (!all(src_ok)) sl.read = MergeFailure::read_source;
        else if (!all(dst_ok)) sl.read = MergeFailure::read_dest;
        return sl.read == MergeFailure::none;
    }

    // Merges the chunk in the destination's buffer, its parts on several
    // cores, each part's conflict lines formatted with it when `report`, and
    // lists the runs that changed.
    void Merge(Slot& sl, bool report) {
        size_t h = size_t(a.height), n = size_t(sl.count) * h;
        size_t parts = size_t(threads), per = (n / parts + 3) / 4 * 4;  // whole vectors
        const uint8_t* in = sl.src.At(sl.first);
        uint8_t* out = sl.dst.At(sl.first);
        uint8_t* flags = sl.flags.data();
        sl.lines.resize(parts);
        RunJobs(threads, threads, [&](int p) {
            size_t k0 = std::min(n, size_t(p) * per), k1 = size_t(p) + 1 == parts ? n : std::min(n, k0 + per);
            MergeSquares(in + k0 * SQUARE_BYTES, out + k0 * SQUARE_BYTES, k1 - k0, a.crck, flags + k0);
            std::string& lines = sl.lines[size_t(p)];
            lines.clear();
            if (report)
                for (size_t k = NextFlag(flags, k0, k1, CONFLICTS); k < k1; k = NextFlag(flags, k + 1, k1, CONFLICTS))
                    conflicts.Format(a.x1 + sl.i0 + int(k / h), a.y1 + int(k % h), flags[k] >> CONFLICT_SHIFT, lines);
            return true;
        });
        sl.runs.clear();
        // Whole columns lie one after another in the file.
        if (dst.h.YY == a.height) AddChangedRuns(flags, n, 0, sl.first, sl.runs);
        else
            for (int c = 0; c < sl.count; c++)
                AddChangedRuns(flags + size_t(c) * h, h, size_t(c) * h, sl.first + int64_t(c) * dst.h.YY * SQUARE_BYTES,
                               sl.runs);
    }

    // With "over" the whole chunk; else the runs that changed.
    bool Write(const Slot& sl) {
        if (!writing && !(writing = before_writing())) {
            unmarked = true;
            return false;
        }
        if (a.over) return WriteColumnRuns(dst.fd, sl.src.At(sl.first), sl.first, dst.h.YY, a.height, sl.count);
        const uint8_t* out = sl.dst.At(sl.first);
        for (const Run& r : sl.runs)
            if (!WriteAt(dst.fd, out + r.at * SQUARE_BYTES, r.count * SQUARE_BYTES, off_t(r.offset))) return false;
        return true;
    }

    // The conflicts of a merged chunk, square by square in order.
    void Report(const Slot& sl) const {
        for (const std::string& lines : sl.lines) conflicts.Write(lines);
    }

    // Every column of the block, in whole-column chunks, first to last or
    // last to first; the next chunk is read while one is merged and the one
    // before it written.
    MergeFailure Pass(bool report, bool write, bool backward) {
        int per = int(std::max<int64_t>(1, CHUNK_RECORDS / a.height));
        int chunks = (a.width + per - 1) / per;
        for (Slot& sl : slots) sl.read = MergeFailure::none;
        auto read = [&](int k, int slot) {
            int c = backward ? chunks - 1 - k : k;
            return Read(slots[slot], c * per, std::min(per, a.width - c * per));
        };
        auto work = [&](int, int slot) {
            if (!a.over) Merge(slots[slot], report);
            return true;
        };
        // The conflicts go out with the chunk's write, so that the lines of
        // one chunk are printed while the next is merged, still in order.
        auto store = [&](int, int slot) {
            if (report && !a.over) Report(slots[slot]);
            return !write || Write(slots[slot]);
        };
        if (RunPipeline(chunks, read, work, store)) return MergeFailure::none;
        if (unmarked) return MergeFailure::write_record;
        for (const Slot& sl : slots)
            if (sl.read != MergeFailure::none) return sl.read;
        return MergeFailure::write_dest;
    }
};

}  // namespace

MergeFailure MergeBlock(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                        const std::function<bool()>& before_writing) {
    Copier copier(a, src, dst, conflicts, before_writing);
    // Within one file the block may overlap itself. Working from the end that
    // the destination lies beyond (as memmove does) reads every square before
    // it is overwritten, the result of reading the whole source block first;
    // the conflicts are then found by a pass of reads alone, in their order.
    bool backward = SameFile(src.fd, dst.fd) && Offset(dst, a.x1, a.y1) > Offset(src, a.x0, a.y0);
    if (!backward) return copier.Pass(true, true, false);
    MergeFailure f = a.over ? MergeFailure::none : copier.Pass(true, false, false);
    if (f == MergeFailure::none) f = copier.Pass(false, true, true);
    return f;
}

}  // namespace vexmoor
