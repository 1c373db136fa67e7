// A journal beside the map as the next editor and the tools meet it: the
// tools' lines, then the editor's recovery. The first byte chooses whether a
// valid header comes first and whether the records' checksums are made
// right, so that the records themselves are reached (a record whose first
// byte is 'W' becomes a window's, any other an edit).
#include <string>

#include "fileio.h"
#include "journalfile.h"
#include "recovery.h"
#include "sidefiles.h"
#include "support.h"

namespace vexmoor {

namespace {

constexpr int XX = 20, YY = 10;

std::string JournalBytes(const uint8_t* data, size_t size) {
    if (size == 0) return "";
    const uint8_t how = data[0];
    const JournalHeader h{XX, YY, 1, ThisMachine(), ThisUser(), Canonical("map.dat")};
    std::string bytes = how & 1 ? JournalHeaderBytes(h) : "";
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (how & 2) {
        const size_t from = how & 1 ? JOURNAL_HEADER_BYTES : 0;
        for (size_t at = from; at + JOURNAL_RECORD_BYTES <= bytes.size(); at += JOURNAL_RECORD_BYTES) {
            uint8_t* r = reinterpret_cast<uint8_t*>(bytes.data() + at);
            const int x = GetLE16(r + 2), y = GetLE16(r + 4);
            if (r[0] == 'W') EncodeJournalWindow(JournalWindow{x, y, GetLE16(r + 12), GetLE16(r + 14), 0}, r);
            else
                EncodeJournalRecord(JournalSquare{x, y, DecodeSquare(r + 12), DecodeSquare(r + 20), GetLE16(r + 6)}, r);
        }
    }
    return bytes;
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    const std::string map = SmallMap(XX, YY);
    PutFile("map.dat", map);
    PutFile("map.dat.orvane-1", JournalBytes(data, size));
    MapWarningLines("map.dat");
    CoordSystems xy;
    bool alert = false;
    std::string line = RecoverJournals("map.dat", xy, &alert);
    if (FileSize("map.dat") != (long long)map.size()) Broken("recovery changed the size of the map");
    if (line.rfind("Recovered ", 0) == 0 && line.find(';') == std::string::npos && line.size() > 80)
        Broken("the recovery's line is longer than the status line");
    if (RecoverJournals("map.dat", xy, &alert).rfind("Recovered ", 0) == 0) Broken("a journal recovered twice");
    return 0;
}
