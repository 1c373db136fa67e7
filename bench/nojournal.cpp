// bench/journal's editor without its journal: these stand in for
// editor/journal.cpp, so the same editor runs with no journal file at all.
#include "journal.h"

namespace vexmoor {

void StartJournal(Journal&, const MapWindow&) {}
void AppendToJournal(Journal&, const MapWindow&, int, int) {}
void EmptyJournal(Journal&, const MapWindow&) {}
void JournalWindowMoved(Journal&, const MapWindow&) {}
int JournalTimer(Journal&, const MapWindow&) { return -1; }
void KeepJournal(Journal&, const MapWindow&) {}
void RemoveJournal(Journal&) {}
std::string JournalNews(Journal&, bool* alert) {
    *alert = false;
    return {};
}

}  // namespace vexmoor
