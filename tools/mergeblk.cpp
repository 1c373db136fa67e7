#include "mergeblk.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "blockargs.h"
#include "blockrecord.h"
#include "cli.h"
#include "conflictlist.h"
#include "fileio.h"
#include "mapaccess.h"
#include "mergepass.h"
#include "mergerecord.h"
#include "number.h"
#include "sidefiles.h"
#include "toolsetup.h"

namespace vexmoor {

namespace {

// What the program says when its command line is short.
constexpr char USAGE[] =
    "Usage:\n"
    "mergeblk <source dbase> <dest.dbase> <x0> <y0> <x1> <y1> <width> <height> {over}\n"
    "Copies a block which have a <widht> x <height> size, from upper-left\n"
    "corner (x0,y0) in source to (x1,y1) in destination.\n"
    "over switch on: direct overwrite to destination\n"
    "('COPY' means intelligent merging of data, see doc file for details)\n"
    "Warning: make a backup of the destination database before use\n";

const char* BlockCheck(const BlockArgs& a, const MapHeader& s, const MapHeader& d) {
    if (a.x1 + a.width > d.XX || a.y1 + a.height > d.YY)
        return "The block you wanted to copy doesn't fit into the destination database.\n";
    if (a.x0 + a.width > s.XX) return "Invalid column in source database.\n";
    if (a.y0 + a.height > s.YY) return "Invalid row in source database.\n";
    return nullptr;
}

int CopyOpened(const BlockArgs& a, OpenedMap& src, OpenedMap& dst, const ToolSetup& setup) {
    if (const char* why = BlockCheck(a, src.h, dst.h)) {
        std::fputs(why, stdout);
        std::fputs("Command wasn't executed.\n", stdout);
        return 1;
    }
    ConflictList conflicts;
    OwnRecord record;
    std::string error;
    // The record is on the disk before the list is begun: a run that cannot
    // write it leaves nothing behind.
    if (!RecordMerge(a, SameFile(src.fd, dst.fd), record, &error) ||
        !OpenConflictList(a.source, a.dest, setup, conflicts, &error)) {
        if (!record.written) RemoveOwnRecord(record);
        std::printf("%s\n", SafeLine(error).c_str());
        return 1;
    }
    const std::string write_error = "Error while writing '" + a.dest + "'";
    bool merged = MergeBlock(
        a, src, dst, conflicts, [&](std::string* error) { return MarkWriting(record, error); }, &error);
    // On the disk before the success line: the squares, then the list.
    if (merged && !FlushFile(dst.fd)) merged = false, error = write_error;
    std::string list_error;
    bool list_ok = CloseConflictList(conflicts, &list_error);
    // Removed while the destination is still locked, so that a run waiting
    // for it never takes this record for an unfinished merge; a run that
    // wrote nothing leaves nothing to finish.
    if (merged || !record.written) RemoveOwnRecord(record);
    // Closed before the last line, so that a late write error is never
    // reported after the success message.
    if (!dst.Close() && merged) merged = false, error = write_error;
    if (!merged || !list_ok) {
        // The lines name the files as they may stand in a message.
        std::printf("%s\n", SafeLine(merged ? list_error : error).c_str());
        return 1;
    }
    const std::string shown = SafeLine(a.dest);
    if (a.over) std::printf("Database '%s' have been overwritten successfully.\n", shown.c_str());
    else std::printf("Database '%s' have been updated successfully.\n", shown.c_str());
    return 0;
}

int CopyBlock(const BlockArgs& a, const ToolSetup& setup) {
    OpenedMap src, dst;
    if (!OpenMergePair(a.source, a.dest, src, dst)) {
        // A damaged file, a directory, a device or a FIFO gets one line naming it.
        for (const auto& [m, name] : {std::pair{&src, &a.source}, std::pair{&dst, &a.dest}}) {
            if (!m->error.empty()) std::printf("%s\n", SafeLine(m->error).c_str());
            else if (m->open_errno != 0) std::printf("Can't find file %s\n", SafeLine(*name).c_str());
        }
        return 1;
    }
    ReportMapWarnings(a.source, stdout);
    if (a.dest != a.source) {
        ReportMapWarnings(a.dest, stdout);
    }
    return CopyOpened(a, src, dst, setup);
}

// Arguments 3 to 8; false when one does not fit in 16 bits or the block's
// far edges would not (the block checks hold only while these sums fit).
bool ReadBlockNumbers(int args, char** argv, BlockArgs& a) {
    int* fields[] = {&a.x0, &a.y0, &a.x1, &a.y1, &a.width, &a.height};
    for (int k = 0; k < 6 && k + 3 <= args; k++) {
        int16_t v = 0;
        if (!DecimalPrefixFits(argv[k + 3], &v)) return false;
        *fields[k] = v;
    }
    return a.x0 + a.width <= INT16_MAX && a.x1 + a.width <= INT16_MAX && a.y0 + a.height <= INT16_MAX &&
           a.y1 + a.height <= INT16_MAX;
}

}  // namespace

int RunMergeblk(int argc, char** argv) {
    // Given its buffer: without one, the size asked for is not taken.
    static char screen[1 << 20];
    std::setvbuf(stdout, screen, _IOFBF, sizeof screen);
    std::fputs("\r\nVexmoor map copy program for ORVANE\n", stdout);
    int args = argc - 1;
    BlockArgs a;
    bool fits = ReadBlockNumbers(args, argv, a);
    if (args >= 9) {
        std::string_view flag = argv[9];
        if (flag == "over") a.over = true;
        else if (flag == "crck") a.crck = true;
        else {
            std::printf("Unrecognized flag: %s\n", SafeLine(argv[9]).c_str());
            return 1;
        }
        args--;
    }
    if (args != 8 || !fits || a.x0 < 0 || a.y0 < 0 || a.x1 < 0 || a.y1 < 0 || a.width < 1 || a.height < 1) {
        std::fputs(USAGE, stdout);
        return 1;
    }
    a.source = argv[1];
    a.dest = argv[2];
    a.identity = RunIdentity("mergeblk", argc, argv, {a.source, a.dest});
    ToolSetup setup;
    ReadToolSetup("setup.txt", setup);
    return CopyBlock(a, setup);
}

}  // namespace vexmoor
