// Editors' journals as bytes, for the tests that put a stopped editor's
// journal beside a map: this format through the product's encoders, and
// the first format, which no editor writes any more, by hand.
#pragma once

#include <string>
#include <vector>

#include "journalfile.h"

namespace vexmoor {

// A journal of this machine and user for the map `db` (its real path: the
// map must exist), of XX x YY squares, kept by process `pid`: its header,
// then `edits`.
std::string JournalBytes(const std::string& db, int XX, int YY, const std::vector<JournalSquare>& edits, int pid = 99);

// The same header with another machine, or another map's path.
std::string JournalBytesOf(const JournalHeader& h, const std::vector<JournalSquare>& edits);

// A journal of the first format for the map file named `base`.
std::string FirstFormatJournal(const std::string& base, int XX, int YY, const std::vector<JournalSquare>& edits,
                               int pid = 99);

}  // namespace vexmoor
