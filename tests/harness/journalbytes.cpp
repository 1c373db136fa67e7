/*
 * Assembles a journal in memory as one header followed by a fixed-size record per edit, in the
 * order of `edits`. JournalBytes fills the header with this process's machine and user and hands
 * it to JournalBytesOf, which leaves all encoding to the product's code. FirstFormatJournal shares
 * none of that framing: it places each field by offset and closes the header and every record with
 * a CRC-32.
 */
#include "journalbytes.h"

#include <zlib.h>

#include <cstring>

#include "fileio.h"

namespace vexmoor {

namespace {

// Lowest byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = uint8_t(v >> (8 * k));
}

uint32_t Crc(const uint8_t* p, size_t n) { return uint32_t(crc32(0, p, uInt(n))); }

}  // namespace

std::string JournalBytesOf(const JournalHeader& h, const std::vector<JournalSquare>& edits) {
    std::string bytes = JournalHeaderBytes(h);
    for (const JournalSquare& e : edits) {
        uint8_t r[JOURNAL_RECORD_BYTES];
        EncodeJournalRecord(e, r);
        bytes.append(reinterpret_cast<const char*>(r), sizeof r);
    }
    return bytes;
}

std::string JournalBytes(const std::string& db, int XX, int YY, const std::vector<JournalSquare>& edits, int pid) {
    return JournalBytesOf(JournalHeader{XX, YY, pid, ThisMachine(), ThisUser(), Canonical(db)}, edits);
}

std::string FirstFormatJournal(const std::string& base, int XX, int YY, const std::vector<JournalSquare>& edits,
                               int pid) {
    // The unnamed bytes start as zero. The name begins at 16 and is cut to 255 bytes, so byte 271
    // stays zero and ends it before the CRC at 272.
    uint8_t h[276] = {'V', 'X', 'J', 'R', 'N', 'L', '0', '1'};
    PutLE16(h + 8, uint16_t(YY));
    PutLE16(h + 10, uint16_t(XX));
    Put32(h + 12, uint32_t(pid));
    std::memcpy(h + 16, base.data(), std::min<size_t>(base.size(), 255));
    Put32(h + 272, Crc(h, 272));
    std::string bytes(reinterpret_cast<const char*>(h), sizeof h);
    for (const JournalSquare& e : edits) {
        // x comes before y here, though the header stores YY before XX. The new square is at 4,
        // the one read at 12, and the CRC at 20 covers both and the position.
        uint8_t r[24];
        PutLE16(r, uint16_t(e.x));
        PutLE16(r + 2, uint16_t(e.y));
        EncodeSquare(e.now, r + 4);
        EncodeSquare(e.read, r + 12);
        Put32(r + 20, Crc(r, 20));
        bytes.append(reinterpret_cast<const char*>(r), sizeof r);
    }
    return bytes;
}

}  // namespace vexmoor
