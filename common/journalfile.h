// The editor's journal of unsaved squares, as every program finds and reads
// it. A running editor keeps one beside the database (beside a link's
// target, so every name of the map finds it): "DB.orvane-PID", locked by
// that editor for as long as it runs. One whose lock nobody holds belongs to
// an editor that was stopped (kill -9, a crash, a power cut) before it could
// write its window back; the next editor on the map recovers its squares.
//
// The file, little-endian:
//   header (276 bytes): "VXJRNL01", YY and XX of the map (16 bits each),
//     the editor's process id (32 bits), the database's file name (256
//     bytes, NUL-padded), CRC-32 of the 272 bytes before it;
//   then records of 24 bytes, one per edit of a square: x, y (16 bits each),
//     the square as edited (8 bytes), the square as the window read it
//     (8 bytes), CRC-32 of the 20 bytes before it.
// A record cut short or with a wrong checksum (a power cut in mid-write)
// ends the journal: the whole records before it count, nothing after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "square.h"

namespace vexmoor {

constexpr size_t JOURNAL_HEADER_BYTES = 276;
constexpr size_t JOURNAL_RECORD_BYTES = 24;
constexpr size_t JOURNAL_NAME_BYTES = 256;

// One edit: square (x, y) of the map, as edited and as read before.
struct JournalSquare {
    int x = 0, y = 0;
    square now{}, read{};
};

// The journal's name prefix for the database `db`: "DIR/BASE.orvane-", DIR
// and BASE those of the file the name leads to. `base` gets BASE.
std::string JournalPrefix(const std::string& db, std::string* base = nullptr);

std::string JournalHeaderBytes(const std::string& base, int XX, int YY, int pid);
void EncodeJournalRecord(const JournalSquare& s, uint8_t* out);

struct JournalContents {
    int XX = 0, YY = 0;
    std::string base;                    // the database's file name it was kept for
    std::vector<JournalSquare> records;  // the whole records, in order
    size_t torn = 0;                     // bytes after them that were ignored
};

// Reads the journal on `fd` from its start; false with a reason ("has no
// header" or "is damaged") when the header is unusable.
bool ReadJournal(int fd, JournalContents* c, std::string* why);

// Each edited square once: its last edit, with the square as read before
// its first; squares that end as they were read are left out.
std::vector<JournalSquare> NetEdits(const std::vector<JournalSquare>& records);

// The names of the journals beside `db` (any editor's, running or not),
// sorted.
std::vector<std::string> JournalNames(const std::string& db);

// Whether another open file holds a lock on `fd`'s file (its editor runs).
bool JournalInUse(int fd);

// "'DB' has 5 unsaved squares of a stopped editor: open it in orvane to
// recover them", without a line end; empty when no stopped editor's journal
// of this map (its name and size) holds any.
std::string StoppedEditorLine(const std::string& db);

// That line and a line break on `out`, when there is one.
void ReportStoppedEditor(const std::string& db, FILE* out);

}  // namespace vexmoor
