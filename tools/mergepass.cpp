#include "mergepass.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "columnruns.h"
#include "fileio.h"
#include "mergerule.h"
#include "square.h"
#include "workers.h"

namespace vexmoor {

namespace {

// Large enough that a thread spends its time in its copies and its merge,
// not in the calls and the claims; small enough that both of a piece's
// buffers stay in the core's own cache from the copy to the merge, which
// pays more than larger pieces do.
constexpr size_t PIECE_RECORDS = (size_t(256) << 10) / SQUARE_BYTES;  // 256 KiB of squares

// The threads that take pieces, the caller's included: enough to read the
// page cache at its pace.
constexpr int MERGE_THREADS = 4;

// The conflict lines a thread holds for a piece that is not yet the next to
// go out; past that it waits for its turn and puts them out itself. A piece
// with a conflict on every square fits, so that its lines are formatted
// beside the others'; with three on each the threads take turns.
constexpr size_t LINES_HELD = size_t(2) << 20;

int64_t Offset(const OpenedMap& m, int x, int y) { return SquareOffset(x, y, m.h.YY); }

// The buffers of one thread, for one piece at a time.
struct PieceBuffers {
    explicit PieceBuffers(size_t records) : src(records * SQUARE_BYTES), dst(records * SQUARE_BYTES), flags(records) {}
    IoBuffer src, dst;
    std::vector<uint8_t> flags;
    std::vector<Run> runs;
    std::string lines;
};

// One pass over the block, first column to last or last to first. The
// pieces are claimed in order; a thread reads, merges and writes each of its
// pieces on its own, and the lines of the pieces go out in their order: a
// piece whose turn has not come keeps its lines until the thread whose
// piece comes before it puts them out.
struct Pass {
    Pass(const BlockArgs& args, const OpenedMap& s, const OpenedMap& d, const ConflictList& c, const BeforeWriting& b,
         bool report_lines, bool write_squares, bool back, size_t piece_records, int threads)
        : a(args),
          src(s),
          dst(d),
          conflicts(c),
          before_writing(b),
          report(report_lines),
          write(write_squares),
          backward(back),
          per(int(std::clamp<size_t>(piece_records / size_t(a.height), 1, size_t(a.width)))),
          pieces((a.width + per - 1) / per),
          threads(std::max(1, std::min(threads, pieces))),
          window(2 * this->threads),
          held(size_t(window)),
          done(size_t(window)) {}

    const BlockArgs& a;
    const OpenedMap& src;
    const OpenedMap& dst;
    const ConflictList& conflicts;
    const BeforeWriting& before_writing;
    const bool report, write, backward;
    const int per, pieces;  // columns a piece, and the pieces
    const int threads;      // that take pieces
    const int window;       // pieces claimed ahead of the one whose lines go out next

    std::mutex mutex;
    std::condition_variable moved;  // `out` moved on or a piece failed, so a thread may go on
    int next = 0;                   // the first piece not yet claimed
    int out = 0;                    // the piece whose lines go out next
    int failed = INT_MAX;           // the first piece that failed
    std::string first_error;        // why the first piece that failed failed
    bool writing = false;           // before_writing has said yes
    bool refused = false;           // before_writing has said no
    std::string refusal;            // and why
    std::vector<std::string> held;  // the lines of pieces done, at piece % window
    std::vector<char> done;

    // The next piece to take, -1 when there is none for this thread.
    int Claim() {
        std::unique_lock<std::mutex> lock(mutex);
        moved.wait(lock, [&] { return failed < INT_MAX || next >= pieces || next < out + window; });
        if (failed < INT_MAX || next >= pieces) return -1;
        return next++;
    }

    // Asks before the first write; false when the answer was no.
    bool MayWrite(std::string* error) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!writing && !refused) refused = !(writing = before_writing(&refusal));
        if (refused) *error = refusal;
        return writing;
    }

    void Fail(int k, const std::string& error) {
        std::lock_guard<std::mutex> lock(mutex);
        if (k < failed) failed = k, first_error = error;
        moved.notify_all();
    }

    // Waits until the lines of piece k are the next to go out; false when a
    // piece before it failed, so that its lines never go out.
    bool Turn(int k) {
        std::unique_lock<std::mutex> lock(mutex);
        moved.wait(lock, [&] { return out == k || failed < k; });
        return out == k;
    }

    // Piece k is done: its lines go out now when its turn has come, with
    // those of the pieces done after it that follow in turn, else they wait
    // for it. While `out` is k only this thread puts lines out, so it does
    // so without the lock.
    void Done(int k, std::string& lines) {
        std::unique_lock<std::mutex> lock(mutex);
        if (failed < k) return;
        if (out != k) {
            held[size_t(k % window)].swap(lines);
            done[size_t(k % window)] = 1;
            return;
        }
        for (;;) {
            lock.unlock();
            conflicts.Write(lines);
            lines.clear();
            lock.lock();
            out++;
            if (out >= pieces || !done[size_t(out % window)]) break;
            done[size_t(out % window)] = 0;
            lines.swap(held[size_t(out % window)]);
        }
        moved.notify_all();
    }

    // Sets the disk writing what was just written between the two offsets
    // while the work goes on, so that the flush at the end has less to wait
    // for. Only a start: the flush is what says the squares are on the disk,
    // so a file that cannot be written back this way loses nothing.
    void StartWriteBack(int64_t from, int64_t to) const {
        sync_file_range(dst.fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE);
    }

    // Reads, merges and writes piece k, and formats its lines into b.lines
    // (put out here already when there are many).
    bool Piece(int k, PieceBuffers& b, std::string* error) {
        int c = backward ? pieces - 1 - k : k;
        int i0 = c * per, count = std::min(per, a.width - i0);
        ColumnRuns from{Offset(src, a.x0 + i0, a.y0), src.h.YY, a.height, count};
        ColumnRuns to{Offset(dst, a.x1 + i0, a.y1), dst.h.YY, a.height, count};
        // Each buffer lies within its pages as the file's squares do, which
        // keeps the copies of the page cache fast; with "over" the source's
        // as the destination's, where it is written.
        uint8_t* in = b.src.At(a.over ? to.first : from.first);
        uint8_t* merged = b.dst.At(to.first);
        if (!ReadColumnRuns(src.fd, a.source, from, in, error)) return false;
        if (a.over) {
            if (!write) return true;
            if (!MayWrite(error) || !WriteColumnRuns(dst.fd, a.dest, to, in, error)) return false;
            StartWriteBack(to.first, Offset(dst, a.x1 + i0 + count - 1, a.y1 + a.height));
            return true;
        }
        if (!ReadColumnRuns(dst.fd, a.dest, to, merged, error)) return false;
        size_t h = size_t(a.height), n = size_t(count) * h;
        uint8_t* flags = b.flags.data();
        uint8_t found = MergeSquares(in, merged, n, a.crck, flags);
        if (write && (found & QUICK_CHANGED)) {
            b.runs.clear();
            // Whole columns lie one after another in the file.
            if (dst.h.YY == a.height) AddChangedRuns(flags, n, 0, to.first, b.runs);
            else
                for (int col = 0; col < count; col++)
                    AddChangedRuns(flags + size_t(col) * h, h, size_t(col) * h,
                                   to.first + int64_t(col) * dst.h.YY * SQUARE_BYTES, b.runs);
            if (!MayWrite(error) || !WriteRuns(dst.fd, a.dest, b.runs, merged, error)) return false;
            StartWriteBack(b.runs.front().offset, b.runs.back().offset + int64_t(b.runs.back().count) * SQUARE_BYTES);
        }
        if (!report || !(found & CONFLICTS)) return true;
        bool mine = false;  // this piece's turn has come, and its lines go out as they are formatted
        for (size_t q = NextFlag(flags, 0, n, CONFLICTS); q < n; q = NextFlag(flags, q + 1, n, CONFLICTS)) {
            conflicts.Format(a.x1 + i0 + int(q / h), a.y1 + int(q % h), flags[q] >> CONFLICT_SHIFT, b.lines);
            if (b.lines.size() < LINES_HELD) continue;
            if (!mine && !(mine = Turn(k))) return true;  // a piece before it failed: its lines are dropped
            conflicts.Write(b.lines);
            b.lines.clear();
        }
        return true;
    }

    // What each thread does: pieces until there are none. A piece that
    // throws fails first, so that no thread waits for its lines.
    void Take(size_t piece_records) {
        PieceBuffers b(piece_records);
        for (int k; (k = Claim()) >= 0;) {
            std::string error;
            b.lines.clear();
            bool ok = false;
            try {
                ok = Piece(k, b, &error);
            } catch (...) {
                Fail(k, error);
                throw;
            }
            if (ok) Done(k, b.lines);
            else Fail(k, error);
        }
    }
};

bool RunPass(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
             const BeforeWriting& before_writing, size_t piece_records, int threads, bool report, bool write,
             bool backward, std::string* error) {
    Pass pass(a, src, dst, conflicts, before_writing, report, write, backward, piece_records, threads);
    size_t records = size_t(pass.per) * size_t(a.height);
    RunJobs(pass.threads, pass.threads, [&](int) {
        pass.Take(records);
        return true;
    });
    if (pass.failed == INT_MAX) return true;
    *error = pass.first_error;
    return false;
}

}  // namespace

bool MergeBlockInPieces(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                        const BeforeWriting& before_writing, size_t piece_records, int threads, std::string* error) {
    // Within one file the block may overlap itself. Working piece by piece
    // from the end that the destination lies beyond (as memmove does) reads
    // every square before it is overwritten, the result of reading the whole
    // source block first; the conflicts are then found by a pass of reads
    // alone, in their order.
    bool same = SameFile(src.fd, dst.fd);
    if (same) threads = 1;
    bool backward = same && Offset(dst, a.x1, a.y1) > Offset(src, a.x0, a.y0);
    auto pass = [&](bool report, bool write, bool back) {
        return RunPass(a, src, dst, conflicts, before_writing, piece_records, threads, report, write, back, error);
    };
    if (!backward) return pass(true, true, false);
    return (a.over || pass(true, false, false)) && pass(false, true, true);
}

bool MergeBlock(const BlockArgs& a, const OpenedMap& src, const OpenedMap& dst, const ConflictList& conflicts,
                const BeforeWriting& before_writing, std::string* error) {
    return MergeBlockInPieces(a, src, dst, conflicts, before_writing, PIECE_RECORDS, UsableCores(MERGE_THREADS), error);
}

}  // namespace vexmoor
