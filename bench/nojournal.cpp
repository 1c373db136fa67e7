// bench/journal's editor without its journal: these stand in for
// editor/journal.cpp, so the same editor runs with no journal file at all.
#include "journal.h"

namespace vexmoor {

void JournalEdit(Journal&, const MapWindow&, int, int) {}
void EmptyJournal(Journal&) {}
int JournalTimer(Journal&) { return -1; }
void SyncJournal(Journal&) {}
void RemoveJournal(Journal&) {}
std::string JournalNews(Journal&) { return {}; }

}  // namespace vexmoor
