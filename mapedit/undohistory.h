// The undo history of a map, kept in the user's state folder so that the
// next editor on the map can undo what the last one did: one file per map,
// undo/BASE.DEV-INO-SUM.undo, named from the map's real path and its device
// and inode, beside a ".lock" file that is never replaced. Every session
// that changes the map appends its steps there; a session takes back the
// newest step of its own or of a session that no longer runs, never one of
// another running session.
//
// The file, little-endian: "VXUNDO01", the highest step number given out
// before its first record (64 bits), the CRC-32 of the 16 bytes before it;
// then records, each: the length of its body (32 bits), its type (8 bits),
// the body, and the CRC-32 of the length, type and body. A record cut short
// or with a wrong CRC (a kill or a power cut in mid-write) ends the history:
// it is cut off before the next record is appended. The bodies:
//   BEGIN   step, session (64 bits each), kind, fields, whether its chunks
//           are kept apart (8 bits each), the operation's text (16-bit
//           length, bytes): its writer's record;
//   CHUNK   step (64 bits), the number of changed squares (32 bits), the
//           area's x, y, width and height (32 bits each), fields (8 bits),
//           a bit per square of the area (column by column, the first in
//           bit 0 of the first byte) set for each changed one, and then for
//           each field in turn (terrain, structure, scouted, items) the
//           changed squares' values before, then after: a byte 0 and one
//           value when they are all the same, else a byte 1 and a value
//           for each (1 byte; the items 6);
//   END     step, the number of its changed squares (64 bits each), the
//           first of them (x, y: 32 bits each);
//   UNDONE, REDONE   step, session (64 bits each).
// The chunks of a large step lie apart, in a file of their own beside the
// history (".undo-STEP", records as above without the header), so that the
// history stays small to read and dropping the step costs no copy.
// Once the steps after a step hold KEPT_CHANGES square changes, it is
// dropped (and its file apart removed); when the dropped steps fill the
// history, it is written again under a temporary name and renamed, so that a
// kill leaves either file whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "area.h"
#include "blockops.h"
#include "fields.h"
#include "square.h"

namespace vexmoor {

constexpr int64_t KEPT_CHANGES = 100000;

// A step's kinds beside BlockOpKind: the editor's edits of single squares.
constexpr uint8_t SQUARE_EDIT = 0xFF;

struct StepInfo {
    uint64_t id = 0, session = 0;
    uint8_t kind = 0, fields = 0;
    int64_t begin = -1;              // offset of its BEGIN record
    int64_t changes = 0;             // squares it changed, as far as its records go
    int first_x = -1, first_y = -1;  // the first of them
    bool ended = false;              // all of it was recorded (else it stopped half-way)
    bool done = true;                // not undone
    bool apart = false;              // its chunks lie in a file of their own
    int64_t bytes = 0;               // of its records
};

// The changed squares of one area of a step.
struct StepChunk {
    Area area;
    uint8_t fields = ALL_FIELDS;
    SquareBits changed;                 // a bit per square of the area, column by column
    std::vector<square> before, after;  // the changed ones' values in that order (only `fields` count)
};

// A chunk being recorded square by square on a long pass: the values of its
// fields grow as the changes come, and keep their room from one chunk to
// the next.
struct ChunkPlanes {
    Area area;
    uint8_t fields = ALL_FIELDS;
    SquareBits changed;
    uint32_t count = 0;
    // For each field in turn (terrain, structure, scouted, items), the values
    // before and after, as the record holds them.
    std::vector<uint8_t> values[4][2];
};

// Starts a chunk over `area`, of no change yet.
void StartChunk(ChunkPlanes& c, const Area& area, uint8_t fields);

// Square k of the area (column by column) changed from `before` to `after`.
inline void AddChange(ChunkPlanes& c, int64_t k, const square& before, const square& after) {
    c.changed.Set(k);
    c.count++;
    const auto items = [](std::vector<uint8_t>& v, const square& s) {
        for (int16_t item : s.item) {
            v.push_back(uint8_t(item));
            v.push_back(uint8_t(uint16_t(item) >> 8));
        }
    };
    if (c.fields & TERRAIN_FIELD) {
        c.values[0][0].push_back(before.ter);
        c.values[0][1].push_back(after.ter);
    }
    if (c.fields & STRUCTURE_FIELD) {
        c.values[1][0].push_back(uint8_t(before.bui & ~SCOUTED));
        c.values[1][1].push_back(uint8_t(after.bui & ~SCOUTED));
    }
    if (c.fields & SCOUTED_FIELD) {
        c.values[2][0].push_back(uint8_t(before.bui & SCOUTED));
        c.values[2][1].push_back(uint8_t(after.bui & SCOUTED));
    }
    if (c.fields & ITEMS_FIELD) {
        items(c.values[3][0], before);
        items(c.values[3][1], after);
    }
}

// Its record, of step `id`, at the end of `out`.
void AppendChunkRecord(std::vector<uint8_t>& out, uint64_t id, const ChunkPlanes& c);

struct History {
    std::string path, lock_path;
    int fd = -1, lock_fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t end = 0;              // after the last whole record read
    uint64_t session = 0;         // this one's
    uint64_t last_id = 0;         // the highest step number seen
    uint64_t dropped_below = 0;   // steps below this number are dropped
    std::vector<StepInfo> steps;  // the kept ones, by number
    std::vector<uint64_t> redo;   // steps this session undid, the last on top
    // The step this session records apart, and its file.
    uint64_t apart_id = 0;
    int apart_fd = -1;
    int64_t apart_end = 0;

    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    ~History();
};

// The history of the map `db` in the state folder's undo/ (made when
// missing), or in `folder` when one is given, for a new session. False with
// a one-line reason.
bool OpenHistory(const std::string& db, History& h, std::string* error, const std::string& folder = "");

// Reads what other sessions appended since.
bool RefreshHistory(History& h, std::string* error);

// Starts a step of `kind` changing `fields`, whose writer's record is named
// by `text`, its chunks `apart` or in the history; its number in *id.
bool BeginStep(History& h, uint8_t kind, uint8_t fields, const std::string& text, bool apart, uint64_t* id,
               std::string* error);

// A chunk record of step `id`, to append.
std::vector<uint8_t> ChunkRecord(uint64_t id, const StepChunk& c);

// Appends chunk records of step `id` made by ChunkRecord or
// AppendChunkRecord, the parts in turn.
bool AppendChunks(History& h, uint64_t id, const std::vector<uint8_t>& records, std::string* error);
bool AppendChunks(History& h, uint64_t id, const std::vector<const std::vector<uint8_t>*>& parts, std::string* error);

// Ends a step that changed `changes` squares: with none, it is no step to
// undo; with some, what this session undid and did not redo is forgotten.
bool EndStep(History& h, uint64_t id, int64_t changes, std::string* error);

// A whole step of changes at once (the editor's edits of single squares).
bool RecordChanges(History& h, uint8_t kind, uint8_t fields, const std::vector<SquareChange>& changes,
                   std::string* error);

// The history's records, and those of the step recorded apart, on the disk.
bool FlushHistory(History& h, std::string* error);

// The step an undo takes back: the newest one not undone of this session or
// of a session that no longer runs; step->id 0 when there is none.
bool StepToUndo(History& h, StepInfo* step, std::string* error);

// The step a redo does again: the last this session undid, when it has
// made no step since; step->id 0 when there is none.
bool StepToRedo(History& h, StepInfo* step, std::string* error);

// Records that the step was undone (done false) or done again.
bool MarkStep(History& h, uint64_t id, bool done, std::string* error);

// The text its BEGIN record holds.
bool StepText(const History& h, const StepInfo& s, std::string* text, std::string* error);

// Each chunk of the step, in order; stops when `f` returns false (and then
// returns false with *error as f left it).
bool ForEachChunk(const History& h, const StepInfo& s, const std::function<bool(const StepChunk&)>& f,
                  std::string* error);

// Whether another process holds the session's lock: it runs.
bool SessionRunning(const History& h, uint64_t session);

}  // namespace vexmoor
