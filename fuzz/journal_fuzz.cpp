// A journal beside the map as the next editor and the tools meet it: the
// tools' count, then the editor's recovery. The first byte chooses whether a
// valid header comes first and whether the records' checksums are made
// right, so that the records themselves are reached.
#include <string>

#include "journalfile.h"
#include "recovery.h"
#include "support.h"

namespace vexmoor {

namespace {

constexpr int XX = 20, YY = 10;

std::string JournalBytes(const uint8_t* data, size_t size) {
    if (size == 0) return "";
    const uint8_t how = data[0];
    std::string bytes = how & 1 ? JournalHeaderBytes("map.dat", XX, YY, 1) : "";
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (how & 2) {
        const size_t from = how & 1 ? JOURNAL_HEADER_BYTES : 0;
        for (size_t at = from; at + JOURNAL_RECORD_BYTES <= bytes.size(); at += JOURNAL_RECORD_BYTES) {
            uint8_t* r = reinterpret_cast<uint8_t*>(bytes.data() + at);
            JournalSquare s;
            s.x = GetLE16(r);
            s.y = GetLE16(r + 2);
            s.now = DecodeSquare(r + 4);
            s.read = DecodeSquare(r + 12);
            EncodeJournalRecord(s, r);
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
    StoppedEditorLine("map.dat");
    CoordSystems xy;
    bool alert = false;
    std::string line = RecoverJournals("map.dat", xy, &alert);
    if (FileSize("map.dat") != (long long)map.size()) Broken("recovery changed the size of the map");
    if (line.rfind("Recovered ", 0) == 0 && line.find(';') == std::string::npos && line.size() > 80)
        Broken("the recovery's line is longer than the status line");
    if (RecoverJournals("map.dat", xy, &alert).rfind("Recovered ", 0) == 0) Broken("a journal recovered twice");
    return 0;
}
