/*
 * Runs, undoes and redoes block operations on a map whose squares lie partly in the caller's
 * window in memory and partly in the database file. Changes to window squares are handed back in
 * the result for the caller to apply, while those outside are written here, column by column,
 * through a MapWriter. The order is what makes a stopped run recoverable: a step's squares go to
 * the history first, then the writer's record to the disk, then the squares to the map, and the
 * record goes once all is flushed. Undo and redo read the same chunks back and restore the file
 * squares that still hold what the step left.
 */
#include "blockwrite.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "fileio.h"
#include "mapaccess.h"
#include "mergerecord.h"
#include "sidefiles.h"
#include "workers.h"

namespace vexmoor {

namespace {

// Turned into whole columns, at least one: at 8 bytes a square, a column of 50 squares takes 400
// bytes, so 10485 columns go at a time.
constexpr size_t CHUNK_BYTES = size_t(4) << 20;  // of the map read, worked and written at a time
constexpr int64_t GAP_SQUARES = 32;              // unchanged squares between changed ones that are written along
constexpr int64_t JOB_SQUARES = 1 << 16;         // the fewest squares a thread takes
constexpr int MOST_THREADS = 16;
// A step over this many squares keeps its chunks apart from the history.
constexpr int64_t APART_SQUARES = 4096;

// The text that names a writer's record: the map's real path, then the
// program and what it does, which the other programs show.
std::string RecordIdentity(const MapTarget& t, const std::string& text) {
    // TakeStepBack builds this again from a step's text to find the record of a stopped run, so
    // the form has to be the same for both.
    return MapRealPath(t.db) + "\n" + t.program + " " + text + "\n";
}

// (x, y) must lie in the window; nothing is checked here. The held squares are column by column
// over the window's height.
const square& Held(const MapTarget& t, int x, int y) {
    return t.held[size_t(x - t.window.x) * size_t(t.window.height) + size_t(y - t.window.y)];
}

// The map open for writing, and its record once squares are to be written.
struct MapWriter {
    // Open comes first, BeforeWriting ahead of each write, then Flush, then Done. A run that fails
    // after writing leaves out Done, so its record stays on the disk. The target is kept by
    // reference and has to outlive the writer.
    MapWriter(const MapTarget& target, std::string text) : t(target), identity(RecordIdentity(target, text)) {}

    const MapTarget& t;
    std::string identity;
    OpenedMap m;
    OwnRecord record;
    bool recorded = false;
    bool wrote = false;  // squares may have been written

    bool Open(std::string* error) {
        if (!OpenMapFor(MapUse::editor_write, t.db, m)) {
            *error = m.error.empty() ? Reason("Can't write", t.db, m.open_errno) : m.error;
            return false;
        }
        // File offsets are worked out from t.YY, so with another height the squares would land
        // elsewhere: (1, 0) is square 50 of a map 50 high, but square 60 of one 60 high.
        if (m.h.XX != t.XX || m.h.YY != t.YY) {
            *error = "Database '" + t.db + "' is no longer the map that was read: its header gives " +
                     std::to_string(m.h.XX) + " x " + std::to_string(m.h.YY) + " squares";
            return false;
        }
        return true;
    }

    // The record on the disk before the first square is written.
    bool BeforeWriting(std::string* error) {
        // Just the first call touches the disk. A record already found written, from the same
        // operation stopped earlier, is taken over as it is.
        if (recorded) return true;
        if (!FindOwnRecord(t.db, identity, record, error)) return false;
        if (!(record.found && record.written) && !WriteOwnRecord(record, true, error)) return false;
        recorded = true;
        return true;
    }

    // The squares on the disk.
    bool Flush(std::string* error) {
        bool ok = FlushFile(m.fd);
        // Saved before Close, which may set errno anew; an error in closing is reported when the
        // flush itself went well.
        int err = errno;
        if (!m.Close() && ok) ok = false, err = errno;
        if (!ok) *error = Reason("Can't write", t.db, err);
        return ok;
    }

    // Once every square is on the disk, or when none was written.
    void Done() {
        if (recorded) RemoveOwnRecord(record);
        recorded = false;
    }
};

// Rows [y0, y0 + rows) of columns [x0, x0 + cols) into buf, column by column.
bool ReadBlockColumns(int fd, int YY, int x0, int y0, int cols, int rows, uint8_t* buf) {
    const size_t run = size_t(rows) * SQUARE_BYTES;
    // Columns follow each other in the file, so full ones are read in one go. Shorter ones are YY
    // - rows squares apart and need a read each.
    if (rows == YY) {  // whole columns: one stretch of the file
        const size_t n = run * size_t(cols);
        return ReadAt(fd, buf, n, off_t(SquareOffset(x0, 0, YY))) == n;
    }
    for (int i = 0; i < cols; i++)
        if (ReadAt(fd, buf + size_t(i) * run, run, off_t(SquareOffset(x0 + i, y0, YY))) != run) return false;
    return true;
}

// Writes the squares of such a buffer whose flag is set, in runs along the
// file; the few unchanged squares between two changed ones go along with
// the bytes read under the lock.
bool WriteChangedRuns(int fd, int YY, int x0, int y0, int cols, int rows, const uint8_t* buf, const uint8_t* flags) {
    // The flags must be exactly 0 or 1, as memchr looks for the byte 1.
    const int64_t n = int64_t{cols} * rows;
    const bool whole = rows == YY;
    for (int64_t k = 0; k < n;) {
        const void* next = std::memchr(flags + k, 1, size_t(n - k));
        if (!next) break;
        const int64_t start = static_cast<const uint8_t*>(next) - flags;
        int64_t last = start;
        // A run goes on while the next changed square is at most GAP_SQUARES further: after a
        // change at 10, one at 42 joins the run and one at 43 begins another.
        for (int64_t j = start + 1; j < n && j - last <= GAP_SQUARES; j++) {
            if (!whole && j % rows == 0) break;  // the next column lies elsewhere
            if (flags[j]) last = j;
        }
        // Back from the buffer's index to the map: with 10 rows, square 23 is column 2, row 3 of
        // the block.
        const int x = x0 + int(start / rows), y = y0 + int(start % rows);
        if (!WriteAt(fd, buf + start * SQUARE_BYTES, size_t(last - start + 1) * SQUARE_BYTES,
                     off_t(SquareOffset(x, y, YY))))
            return false;
        k = last + 1;
    }
    return true;
}

// The terrain of every square of the map, column by column.
bool ReadTerrainPlane(int fd, int XX, int YY, std::vector<uint8_t>& ter) {
    // Sized before the jobs start, so that each thread fills its own columns in place and none
    // makes the vector move.
    ter.resize(size_t(XX) * size_t(YY));
    const int cols = std::max(1, int(CHUNK_BYTES / (size_t(YY) * SQUARE_BYTES)));
    // Rounded up, the last group taking what is left: 72 columns by 30 make groups of 30, 30 and
    // 12.
    const int groups = (XX + cols - 1) / cols;
    return RunJobs(groups, UsableCores(MOST_THREADS), [&](int g) {
        const int x0 = g * cols, n = std::min(cols, XX - x0);
        IoBuffer buf(size_t(n) * size_t(YY) * SQUARE_BYTES);
        uint8_t* p = buf.At(SquareOffset(x0, 0, YY));
        if (!ReadBlockColumns(fd, YY, x0, 0, n, YY, p)) return false;
        uint8_t* out = &ter[size_t(x0) * size_t(YY)];
        // The terrain is the first byte of a square's record.
        for (size_t k = 0; k < size_t(n) * size_t(YY); k++) out[k] = p[k * SQUARE_BYTES];
        return true;
    });
}

// The columns that hold a square of the region (of a map YY high).
Area RegionColumns(const SquareBits& region, int YY) {
    // As the bits run column by column, the first and last set bits lie in the outermost columns.
    // With YY 50, bits 130 and 260 give columns 2 to 5, a width of 4. An empty region gives an
    // empty area.
    const std::vector<uint64_t>& w = region.words;
    size_t first = 0, last = w.size();
    while (first < w.size() && !w[first]) first++;
    if (first == w.size()) return Area{};
    while (!w[last - 1]) last--;
    const int64_t k0 = int64_t(first) * 64 + std::countr_zero(w[first]);
    const int64_t k1 = int64_t(last - 1) * 64 + 63 - std::countl_zero(w[last - 1]);
    const int x0 = int(k0 / YY), x1 = int(k1 / YY);
    return Area{x0, 0, x1 - x0 + 1, YY};
}

// A chunk of the given changes (all within `area`, in column order).
StepChunk ChunkOfChanges(const Area& area, uint8_t fields, const std::vector<SquareChange>& changes) {
    // The n-th entry of before and after belongs to the n-th set bit, and TakeStepBack pairs them
    // by counting. Changes out of column order would be paired with the wrong squares.
    StepChunk c;
    c.area = area;
    c.fields = fields;
    c.changed = SquareBits(SquaresIn(area));
    for (const SquareChange& s : changes) {
        c.changed.Set(int64_t(s.x - area.x) * area.height + (s.y - area.y));
        c.before.push_back(s.before);
        c.after.push_back(s.after);
    }
    return c;
}

// One step of the pass over the file: columns read, changed and written;
// each thread's part of it recorded apart. The room is kept for the next
// step of the slot.
struct Slot {
    // The buffer is owned here, and `at` points into it, set anew by each read. Only the first
    // `jobs` entries of parts, records and conflicts belong to the present step; those after may
    // be left from an earlier one.
    std::unique_ptr<IoBuffer> buf;
    uint8_t* at = nullptr;
    std::vector<uint8_t> flags;
    std::vector<ChunkPlanes> parts;
    std::vector<std::vector<uint8_t>> records;
    std::vector<int64_t> conflicts;
    int jobs = 0;
};

// The operation on the squares of `box` outside the caller's window (a
// flood: those of its region), as the part of step `id` after the window's.
bool PassOverFile(const MapTarget& t, const BlockOp& op, const Area& box, const SquareBits* region, uint64_t id,
                  History& h, MapWriter& w, BlockResult* r, const Progress& progress, std::string* error) {
    const int rows = box.height;
    const int cols = std::max(1, int(CHUNK_BYTES / (size_t(rows) * SQUARE_BYTES)));
    const int steps = (box.width + cols - 1) / cols;
    const int threads = UsableCores(MOST_THREADS);
    const int64_t total = SquaresIn(box);
    const uint8_t fields = FieldsOf(op);
    // RunPipeline gives each stage a slot number, which has to stay below 3.
    Slot slots[3];
    for (Slot& s : slots) {
        s.buf = std::make_unique<IoBuffer>(size_t(cols) * size_t(rows) * SQUARE_BYTES);
        s.parts.resize(size_t(threads));
        s.records.resize(size_t(threads));
        s.conflicts.resize(size_t(threads));
    }
    auto columns = [&](int k) { return std::min(cols, box.width - k * cols); };
    // Reading and writing keep their errors apart, so that neither overwrites the other's; the
    // write error is the one reported if both are set.
    std::string read_error, write_error;
    int64_t done = 0;
    auto read = [&](int k, int slot) {
        Slot& s = slots[slot];
        const int x0 = box.x + k * cols;
        s.at = s.buf->At(SquareOffset(x0, box.y, t.YY));
        if (ReadBlockColumns(w.m.fd, t.YY, x0, box.y, columns(k), rows, s.at)) return true;
        read_error = Reason("Can't read", t.db, errno);
        return false;
    };
    auto work = [&](int k, int slot) {
        Slot& s = slots[slot];
        const int x0 = box.x + k * cols, n = columns(k);
        // Cleared each time, since the slot still has the flags of the step before it.
        s.flags.assign(size_t(n) * size_t(rows), 0);
        // At least one job, and no more than there are threads or columns: 300000 squares over
        // many columns make 4 jobs.
        s.jobs = int(std::clamp<int64_t>(int64_t{n} * rows / JOB_SQUARES, 1, std::min(threads, n)));
        RunJobs(s.jobs, threads, [&](int j) {
            // Splits the columns without gap or overlap: 10 columns among 4 jobs begin at 0, 2, 5
            // and 7.
            const int c0 = n * j / s.jobs, c1 = n * (j + 1) / s.jobs;
            ChunkPlanes& part = s.parts[size_t(j)];
            StartChunk(part, Area{x0 + c0, box.y, c1 - c0, rows}, fields);
            int64_t conflicts = 0;
            for (int c = c0; c < c1; c++) {
                const int x = x0 + c;
                for (int row = 0; row < rows; row++) {
                    const int y = box.y + row;
                    // RunBlockOp has already worked these squares from the caller's held values,
                    // so the file's copy is left alone.
                    if (InArea(t.window, x, y)) continue;
                    // The region counts squares over the whole map, not over this box, hence the
                    // map's x and t.YY.
                    if (region && !region->Has(int64_t{x} * t.YY + y)) continue;
                    const size_t at = size_t(c) * size_t(rows) + size_t(row);
                    uint8_t* p = s.at + at * SQUARE_BYTES;
                    const square before = DecodeSquare(p);
                    int found = 0;
                    const square after = ApplyOp(op, before, x, y, &found);
                    if (found) conflicts++;
                    if (SameSquare(before, after)) continue;
                    // The new value replaces the old one in the read buffer, which the write stage
                    // then writes out; the old one survives in the history part.
                    EncodeSquare(after, p);
                    s.flags[at] = 1;
                    AddChange(part, int64_t(c - c0) * rows + row, before, after);
                }
            }
            s.conflicts[size_t(j)] = conflicts;
            s.records[size_t(j)].clear();
            if (part.count > 0) AppendChunkRecord(s.records[size_t(j)], id, part);
            return true;
        });
        // Counts the squares gone through, window squares and unchanged ones included, so that it
        // ends at the total of the box.
        done += int64_t{n} * rows;
        if (progress) progress(done, total);
        return true;
    };
    int64_t changed = 0, conflicts = 0;
    auto write = [&](int k, int slot) {
        Slot& s = slots[slot];
        std::vector<const std::vector<uint8_t>*> records;
        int64_t slot_changed = 0;
        for (int j = 0; j < s.jobs; j++) {
            slot_changed += s.parts[size_t(j)].count;
            conflicts += s.conflicts[size_t(j)];
            records.push_back(&s.records[size_t(j)]);
        }
        changed += slot_changed;
        // A step that changes nothing touches neither history, record nor map.
        if (slot_changed == 0) return true;
        // The step's squares in the history before they are on the map.
        if (!AppendChunks(h, id, records, &write_error) || !w.BeforeWriting(&write_error)) return false;
        // Set before the write, because a write that fails may still have put some squares on the
        // map.
        w.wrote = true;
        if (WriteChangedRuns(w.m.fd, t.YY, box.x + k * cols, box.y, columns(k), rows, s.at, s.flags.data()))
            return true;
        write_error = Reason("Can't write", t.db, errno);
        return false;
    };
    if (!RunPipeline(steps, read, work, write)) {
        *error = !write_error.empty() ? write_error : read_error;
        return false;
    }
    // Added to the window's counts that RunBlockOp has put there, and only when the whole pass
    // went through.
    r->changed += changed;
    r->conflicts += conflicts;
    return true;
}

// What a flood covers: its region in the map's terrain (the caller's squares
// as it holds them), with the start square's terrain in *from.
SquareBits FloodOf(const MapTarget& t, const BlockOp& op, const MapWriter* w, int* from, std::string* error, bool* ok) {
    // `w` is null when the window covers the whole map: nothing is read then, and the window's
    // squares fill the plane of zeros.
    std::vector<uint8_t> ter;
    *ok = true;
    if (w && !ReadTerrainPlane(w->m.fd, t.XX, t.YY, ter)) {
        *error = Reason("Can't read", t.db, errno);
        *ok = false;
        return SquareBits();
    }
    if (!w) ter.assign(size_t(t.XX) * size_t(t.YY), 0);
    // The held squares go over the file's, so the flood follows the map as the caller has it,
    // changes not yet in the file included.
    const Area win = Overlap(t.window, Area{0, 0, t.XX, t.YY});
    for (int x = win.x; x < win.x + win.width; x++)
        for (int y = win.y; y < win.y + win.height; y++) ter[size_t(x) * size_t(t.YY) + size_t(y)] = Held(t, x, y).ter;
    *from = ter[size_t(op.block.x) * size_t(t.YY) + size_t(op.block.y)];
    return FloodRegion(ter.data(), t.XX, t.YY, op.block.x, op.block.y);
}

}  // namespace

bool RunBlockOp(const MapTarget& t, const BlockOp& op, History& h, BlockResult* r, std::string* error,
                const Progress& progress) {
    *r = BlockResult{};
    const Area area = OpArea(op, t.XX, t.YY);
    if (IsEmpty(area)) return true;
    const Area win = Overlap(t.window, area);
    const bool flood = op.kind == BlockOpKind::flood;
    const std::string text = OpText(op);
    MapWriter w(t, text);
    // `win` lies within `area`, so comparing the counts is enough to tell whether squares remain
    // for the file.
    const bool outside = SquaresIn(area) > SquaresIn(win);
    // Opened before the history is touched, so that a map that can't be written leaves no step
    // behind.
    if (outside && !w.Open(error)) return false;
    SquareBits region;
    Area box = area;
    if (flood) {
        int from = 0;
        bool ok = true;
        region = FloodOf(t, op, outside ? &w : nullptr, &from, error, &ok);
        if (!ok) return false;
        // Left before BeginStep, so a flood that would change nothing makes no step.
        if (from == op.code) return true;  // it has that terrain already
        // Narrows the pass to the region's columns instead of reading the whole map again.
        box = RegionColumns(region, t.YY);
    }
    for (int x = win.x; x < win.x + win.width; x++)
        for (int y = win.y; y < win.y + win.height; y++) {
            if (flood && !region.Has(int64_t{x} * t.YY + y)) continue;
            const square& before = Held(t, x, y);
            int found = 0;
            const square after = ApplyOp(op, before, x, y, &found);
            if (found) r->conflicts++;
            // Noted, not applied: the target is const here, and the caller puts these values into
            // its window.
            if (!SameSquare(before, after)) r->window.push_back(SquareChange{x, y, before, after});
        }
    r->changed = int64_t(r->window.size());
    uint64_t id = 0;
    const bool apart = outside && SquaresIn(box) >= APART_SQUARES;
    if (!BeginStep(h, uint8_t(op.kind), FieldsOf(op), text, apart, &id, error)) return false;
    // The window's chunk goes into the history ahead of the file's chunks, under the same step id.
    if (!r->window.empty() &&
        !AppendChunks(h, id, ChunkRecord(id, ChunkOfChanges(win, FieldsOf(op), r->window)), error))
        return false;
    if (outside && !IsEmpty(box) &&
        !PassOverFile(t, op, box, flood ? &region : nullptr, id, h, w, r, progress, error)) {
        if (!w.wrote) {  // a pass stopped before its first square leaves nothing to finish, and no step
            w.Done();
            std::string ignored;
            EndStep(h, id, 0, &ignored);
        }
        return false;
    }
    if (!EndStep(h, id, r->changed, error)) return false;
    if (!outside) return true;
    // The step's records and the squares to the disk at once, then the record gone.
    std::string history_error;
    Worker flush;
    // Runs beside the flush of the map. Wait comes before any return below, as the worker uses h
    // and history_error by reference.
    flush.Start([&] { return !w.wrote || FlushHistory(h, &history_error); });
    const bool written = w.Flush(error);
    const bool kept = flush.Wait();
    if (!written) return false;
    if (!kept) {
        *error = history_error;
        return false;
    }
    // Reached only when both the history and the map are flushed; until then the record tells of
    // squares that may be half written.
    w.Done();
    return true;
}

// Works on a copy of the target with an empty window, so that CopyFromMap takes every square from
// the file and not from t.held. The window has to lie within the map, since Held counts by its
// full height. On failure t.held stays as it was.
bool HoldFileSquares(MapTarget& t, std::string* error) {
    MapTarget file = t;
    file.window = Area{};
    PasteBuffer b;
    if (!CopyFromMap(file, t.window, &b, error)) return false;
    t.held = std::move(b.squares);
    return true;
}

bool CopyFromMap(const MapTarget& t, const Area& block, PasteBuffer* b, std::string* error) {
    const Area a = Overlap(block, Area{0, 0, t.XX, t.YY});
    *b = PasteBuffer{a.width, a.height, std::vector<square>(size_t(SquaresIn(a))), 0};
    if (IsEmpty(a)) return true;
    // The file is opened only if some of the block lies outside the window.
    if (SquaresIn(a) > SquaresIn(Overlap(t.window, a))) {
        OpenedMap m;
        if (!OpenMapFor(MapUse::editor_scan, t.db, m)) {
            *error = m.error.empty() ? Reason("Can't read", t.db, m.open_errno) : m.error;
            return false;
        }
        if (m.h.XX != t.XX || m.h.YY != t.YY) {
            *error = "Database '" + t.db + "' is no longer the map that was read: its header gives " +
                     std::to_string(m.h.XX) + " x " + std::to_string(m.h.YY) + " squares";
            return false;
        }
        std::vector<uint8_t> column(size_t(a.height) * SQUARE_BYTES);
        for (int i = 0; i < a.width; i++) {
            if (!ReadBlockColumns(m.fd, t.YY, a.x + i, a.y, 1, a.height, column.data())) {
                *error = Reason("Can't read", t.db, errno);
                return false;
            }
            for (int j = 0; j < a.height; j++)
                b->squares[size_t(i) * size_t(a.height) + size_t(j)] = DecodeSquare(&column[size_t(j) * SQUARE_BYTES]);
        }
    }
    // The window's squares are laid over those just read, since the caller's values may be newer
    // than the file's.
    const Area win = Overlap(t.window, a);
    for (int x = win.x; x < win.x + win.width; x++)
        for (int y = win.y; y < win.y + win.height; y++)
            b->squares[size_t(x - a.x) * size_t(a.height) + size_t(y - a.y)] = Held(t, x, y);
    return true;
}

// `already` is tested first, so that a square is not written again when undo is repeated. If a
// step turned terrain 3 into 5, undo finds 3 already back, restores 5, and leaves a 7 set since as
// other. Fields outside the step play no part.
Verdict JudgeSquare(const square& now, const square& left, const square& back, uint8_t fields) {
    if (SameFields(now, back, fields)) return Verdict::already;
    return SameFields(now, left, fields) ? Verdict::restore : Verdict::other;
}

namespace {

// The file's squares of one chunk taken back (forward: done again), a column
// at a time over the rows that hold its changes.
bool TakeBackOnFile(const MapTarget& t, const StepChunk& c, const std::vector<std::pair<int64_t, size_t>>& squares,
                    bool forward, MapWriter& w, UndoResult* r, std::string* error) {
    // Undo goes from the step's after to its before, redo the other way; `left` is what the square
    // should hold now, `back` what it gets.
    const std::vector<square>& left = forward ? c.before : c.after;
    const std::vector<square>& back = forward ? c.after : c.before;
    const int H = c.area.height;
    std::vector<uint8_t> buf, flags;
    for (size_t a = 0; a < squares.size();) {
        const int column = int(squares[a].first / H);
        size_t b = a;
        while (b < squares.size() && squares[b].first / H == column) b++;
        // The squares are in column order, so the first and last of a column bound its rows: with
        // H 50, squares 103, 110 and 120 give column 2, rows 3 to 20, and 18 rows are read.
        const int r0 = int(squares[a].first % H), r1 = int(squares[b - 1].first % H);
        const int rows = r1 - r0 + 1, x = c.area.x + column, y0 = c.area.y + r0;
        buf.resize(size_t(rows) * SQUARE_BYTES);
        flags.assign(size_t(rows), 0);
        if (!ReadBlockColumns(w.m.fd, t.YY, x, y0, 1, rows, buf.data())) {
            *error = Reason("Can't read", t.db, errno);
            return false;
        }
        for (size_t k = a; k < b; k++) {
            const int row = int(squares[k].first % H) - r0;
            uint8_t* p = &buf[size_t(row) * SQUARE_BYTES];
            const square now = DecodeSquare(p);
            const size_t n = squares[k].second;
            switch (JudgeSquare(now, left[n], back[n], c.fields)) {
            case Verdict::restore:
                // Starts from the square as it is now, so later changes to other fields are kept.
                EncodeSquare(WithFields(now, back[n], c.fields), p);
                flags[size_t(row)] = 1;
                r->restored++;
                break;
            case Verdict::other:
                // Counts the squares left alone and keeps the place of the first, for the caller
                // to point to.
                if (r->others++ == 0) r->other_x = x, r->other_y = y0 + row;
                break;
            case Verdict::already: break;
            }
        }
        if (std::memchr(flags.data(), 1, flags.size())) {
            if (!w.BeforeWriting(error)) return false;
            w.wrote = true;
            if (!WriteChangedRuns(w.m.fd, t.YY, x, y0, 1, rows, buf.data(), flags.data())) {
                *error = Reason("Can't write", t.db, errno);
                return false;
            }
        }
        a = b;
    }
    return true;
}

bool TakeStepBack(const MapTarget& t, History& h, bool forward, UndoResult* r, std::string* error) {
    *r = UndoResult{};
    StepInfo s;
    if (!(forward ? StepToRedo(h, &s, error) : StepToUndo(h, &s, error))) return false;
    // Id 0 means that there is no step to take: a success with an empty result.
    if (s.id == 0) return true;
    std::string text;
    if (!StepText(h, s, &text, error)) return false;
    MapWriter w(t, std::string(forward ? "redo" : "undo") + " of step " + std::to_string(s.id) +
                       (text.empty() ? "" : ", " + text));
    // The map is opened at the first chunk with squares outside the window, so a step that lies
    // wholly in the window needs no file.
    bool opened = false;
    const bool ok = ForEachChunk(
        h, s,
        [&](const StepChunk& c) {
            std::vector<std::pair<int64_t, size_t>> on_file;  // square of the chunk, its change
            size_t n = 0;
            const int64_t squares = SquaresIn(c.area);
            for (int64_t k = 0; k < squares; k++) {
                if (!c.changed.Has(k)) continue;
                const int x = c.area.x + int(k / c.area.height), y = c.area.y + int(k % c.area.height);
                if (InArea(t.window, x, y)) {
                    const square& left = forward ? c.before[n] : c.after[n];
                    const square& back = forward ? c.after[n] : c.before[n];
                    // Handed over without JudgeSquare: `left` is what the step expects here, not
                    // what the window was found to hold.
                    r->window.push_back(SquareChange{x, y, left, back});
                } else {
                    on_file.push_back({k, n});
                }
                // Counts changed squares in the window and on the file alike, or the later ones
                // would get another square's values.
                n++;
            }
            if (on_file.empty()) return true;
            if (!opened && !w.Open(error)) return false;
            opened = true;
            return TakeBackOnFile(t, c, on_file, forward, w, r, error);
        },
        error);
    if (!ok || (opened && !w.Flush(error))) return false;
    w.Done();
    // The step itself, when it was stopped half-way, is finished now too.
    if (opened && !text.empty()) {
        OwnRecord stopped;
        std::string ignored;
        if (FindOwnRecord(t.db, RecordIdentity(t, text), stopped, &ignored) && stopped.found) RemoveOwnRecord(stopped);
    }
    // Marked last, so that after a failure the step can be taken again; squares already restored
    // are then judged `already`.
    if (!MarkStep(h, s.id, forward, error)) return false;
    r->step = s;
    return true;
}

}  // namespace

bool UndoStep(const MapTarget& t, History& h, UndoResult* r, std::string* error) {
    return TakeStepBack(t, h, false, r, error);
}

bool RedoStep(const MapTarget& t, History& h, UndoResult* r, std::string* error) {
    return TakeStepBack(t, h, true, r, error);
}

}  // namespace vexmoor
