// The editor's journal of unsaved squares, as every program reads it. A
// running editor keeps one beside the database's real path (sidefiles.h),
// locked by that editor for as long as it runs. One whose lock nobody holds
// belongs to an editor that was stopped (kill -9, a crash, a power cut)
// before it could write its window back; the next editor on the map
// recovers its squares when the journal was written on this machine for
// this map. A running editor's journal also tells the others who edits
// where and what (RunningEditors), read without disturbing it.
//
// The file, little-endian:
//   header (4244 bytes): "VXJRNL02", YY and XX of the map (16 bits each),
//     the editor's process id (32 bits), the machine it ran on (64 bytes:
//     the first line of /etc/machine-id, else the host name), its user's
//     login name (64 bytes), the map's real path (4096 bytes), each text
//     NUL-padded; CRC-32 of the 4240 bytes before it;
//   then records of 32 bytes: the kind ('S' an edit of a square, 'W' the
//     editor's window), a zero byte, x and y (16 bits each), the time in
//     milliseconds since 1970 (48 bits), then for an edit the square as
//     edited and the square as the window read it (8 bytes each), for a
//     window its columns and rows (16 bits each) and 12 zero bytes; CRC-32
//     of the 28 bytes before it.
// Journals of the first format are read too:
//   header (276 bytes): "VXJRNL01", YY and XX, the process id, the
//     database's file name (256 bytes, NUL-padded), CRC-32 of the 272 bytes
//     before it;
//   then records of 24 bytes, one per edit: x, y (16 bits each), the square
//     as edited, the square as read (8 bytes each), CRC-32 of the 20 bytes
//     before it. Their time is the file's.
// A record cut short or with a wrong checksum (a power cut in mid-write)
// ends the journal: the whole records before it count, nothing after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "square.h"

namespace vexmoor {

constexpr size_t JOURNAL_HEADER_BYTES = 4244;
constexpr size_t JOURNAL_RECORD_BYTES = 32;
constexpr size_t JOURNAL_MACHINE_BYTES = 64, JOURNAL_USER_BYTES = 64, JOURNAL_PATH_BYTES = 4096;

// What the header says: the map's sizes, the editor's process, machine and
// user, and the map's real path (in the first format only its file name,
// with no machine or user).
struct JournalHeader {
    int XX = 0, YY = 0, pid = 0;
    std::string machine, user, path;
};

// One edit: square (x, y) of the map, as edited and as the window read it
// before, and when.
struct JournalSquare {
    int x = 0, y = 0;
    square now{}, read{};
    int64_t time_ms = 0;
};

// The editor's screen window from square (x, y).
struct JournalWindow {
    int x = 0, y = 0, columns = 0, rows = 0;
    int64_t time_ms = 0;
};

// The header's bytes; each text is cut to its field (less its last NUL).
std::string JournalHeaderBytes(const JournalHeader& h);
void EncodeJournalRecord(const JournalSquare& s, uint8_t* out);
void EncodeJournalWindow(const JournalWindow& w, uint8_t* out);

// Now, as the records count time.
int64_t JournalClockMs();

struct JournalContents {
    JournalHeader header;
    bool first_format = false;
    std::vector<JournalSquare> records;   // the whole edits, in order
    std::optional<JournalWindow> window;  // the last window recorded
    size_t torn = 0;                      // bytes after the whole records that were ignored
};

// Reads the journal on `fd` from its start. False with a reason when the
// header is unusable: "has no header" when the file holds nothing past the
// place of a header that is cut short or damaged (its editor stopped while
// writing it, before any edit), "is damaged" otherwise.
bool ReadJournal(int fd, JournalContents* c, std::string* error);

// False with "is another map's journal (XX x YY squares)" when the journal
// was kept for a map of other sizes than `h`.
bool JournalFitsMap(const JournalContents& c, const MapHeader& h, std::string* error);

// Each edited square once: its last edit, with the square as the window
// read it before that edit; squares that end as they were read are left
// out.
std::vector<JournalSquare> NetEdits(const std::vector<JournalSquare>& records);

// A square's edit and the journal it comes from (an index into the
// journals given).
struct JournalEdit {
    JournalSquare square;
    size_t journal = 0;
};

// The net edits of several journals, each square once: where two hold the
// same square, the edit written last wins and the other goes to `older`
// (when given).
std::vector<JournalEdit> LatestEdits(const std::vector<std::vector<JournalSquare>>& nets,
                                     std::vector<JournalEdit>* older);

// This machine as journals name it: the first line of /etc/machine-id, else
// the host name; and the user this program runs as (the login name, else
// the user id). Each cut to its field.
std::string ThisMachine();
std::string ThisUser();

// Whether another open file holds a lock on `fd`'s file (its editor runs).
// It only asks, so it never gets in a recovering editor's way.
bool JournalInUse(int fd);

// A journal as a program finds it beside a map.
struct FoundJournal {
    enum class State {
        gone,           // removed meanwhile
        unopened,       // it cannot be opened (`error`): running or stopped, who knows
        running,        // its editor holds it; `contents` when `error` is empty
        empty,          // cut short in its header: its editor had written no square
        other_machine,  // written on another machine
        other_copy,     // written for another path (contents.header.path)
        refused,        // `error` says why: not a regular file, damaged, another map's
        stopped,        // a stopped editor's journal of this map: `contents`
    };
    std::string path;
    State state = State::gone;
    JournalContents contents;
    std::string error;
    int fd = -1;  // open while it lives; locked when it was taken

    FoundJournal() = default;
    FoundJournal(FoundJournal&& o) noexcept;
    FoundJournal& operator=(FoundJournal&& o) noexcept;
    FoundJournal(const FoundJournal&) = delete;
    FoundJournal& operator=(const FoundJournal&) = delete;
    ~FoundJournal();
};

// The journal `path` of the map whose real path is `real`. Taken (`take`:
// the recovering editor) it is opened for update and locked exclusively,
// else it is read only and its lock only asked about. Never waits on a FIFO
// or follows a link.
FoundJournal ExamineJournal(const std::string& path, const std::string& real, bool take);

// An editor running on a map, as its journal tells it.
struct RunningEditor {
    std::string journal;  // its path
    int pid = 0;
    std::string machine, user;
    std::optional<JournalWindow> window;
    std::vector<JournalSquare> unsaved;  // its net edits
};

// The editors running on the map `db` whose journals can be read, in the
// journals' name order; read without a lock, so that they go on undisturbed.
std::vector<RunningEditor> RunningEditors(const std::string& db);

}  // namespace vexmoor
