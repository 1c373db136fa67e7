// The pass over a block in pieces on several threads: whatever the pieces
// and the threads, the destination, the screen and error.lst come out byte
// for byte the same, as MergeSquare makes them square by square.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mapbytes.h"
#include "merge_squares.h"
#include "mergepass.h"
#include "mergerule.h"
#include "run_program.h"

namespace vexmoor {

namespace {

struct Outcome {
    bool ok = false;
    std::string error, dst, screen, list;
    int asked = 0;  // how often the pass asked before writing
};

// A text written through a stream, as the conflict list is.
struct Captured {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    std::string Close() {
        std::fclose(stream);
        std::string s(text, size);
        std::free(text);
        return s;
    }
};

OpenedMap OpenMap(const std::string& path, int flags) {
    OpenedMap m;
    m.fd = open(path.c_str(), flags);
    uint8_t header[HEADER_BYTES] = {};
    EXPECT_EQ(pread(m.fd, header, sizeof header, 0), ssize_t(sizeof header)) << path;
    m.h = DecodeHeader(header);
    return m;
}

// The pass on files holding src and dst; `limit`, when set, is the file size
// past which writes fail; `refuse` says no before the first write.
Outcome RunPass(const std::string& src, const std::string& dst, const BlockArgs& a, size_t piece_records, int threads,
                rlim_t limit = 0, bool refuse = false) {
    TempDir d;
    WriteFile(d / a.source, src);
    WriteFile(d / a.dest, dst);
    Outcome o;
    {
        OpenedMap s = OpenMap(d / a.source, O_RDONLY), t = OpenMap(d / a.dest, O_RDWR);
        ToolSetup setup;
        setup.zerox = 3;
        setup.ydir = -1;
        Captured screen, list;
        ConflictList conflicts;
        conflicts.setup = &setup;
        conflicts.screen = screen.stream;
        conflicts.file = list.stream;
        auto before_writing = [&](std::string* error) {
            o.asked++;
            if (refuse) *error = "the record cannot be written";
            return !refuse;
        };
        if (limit > 0) {
            FileSizeLimit fits(limit);
            o.ok = MergeBlockInPieces(a, s, t, conflicts, before_writing, piece_records, threads, &o.error);
        } else o.ok = MergeBlockInPieces(a, s, t, conflicts, before_writing, piece_records, threads, &o.error);
        o.screen = screen.Close();
        o.list = list.Close();
    }
    o.dst = ReadFile(d / a.dest);
    return o;
}

// What the block's merge gives square by square: the destination, and the
// conflict lines of the columns before `columns`.
std::pair<std::string, std::string> Wanted(const std::string& src, const std::string& dst, const BlockArgs& a,
                                           int columns) {
    std::string want = dst, lines;
    for (int i = 0; i < a.width; i++)
        for (int j = 0; j < a.height; j++) {
            square out = SquareAt(dst, a.x1 + i, a.y1 + j), in = SquareAt(src, a.x0 + i, a.y0 + j);
            if (a.over) out = in;
            else if (int found = MergeSquare(in, out, a.crck); found && i < columns) {
                lines += ConflictLinesOf(a.x1 + i - 3, -(a.y1 + j), found);
            }
            PutSquare(want, a.x1 + i, a.y1 + j, out);
        }
    return {want, lines};
}

BlockArgs Block(int x0, int y0, int x1, int y1, int w, int h) {
    BlockArgs a;
    a.source = "src.dat";
    a.dest = "dst.dat";
    a.x0 = x0, a.y0 = y0, a.x1 = x1, a.y1 = y1, a.width = w, a.height = h;
    return a;
}

TEST(MergePass, WhateverThePiecesAndThreadsTheSameComesOut) {
    constexpr int W = 97, H = 61;
    const std::string src = MapBytes(W, H, [](int x, int y) { return Odd(uint32_t(x * H + y)); });
    const std::string dst = MapBytes(W, H, [](int x, int y) {
        uint32_t k = uint32_t(x * H + y);
        return k % 3 == 0 ? Odd(k) : k % 3 == 1 ? Explorer(k) : square{};
    });
    BlockArgs cases[] = {Block(0, 0, 0, 0, W, H), Block(3, 5, 1, 0, W - 4, H - 9), Block(0, 0, 0, 0, W, H),
                         Block(2, 1, 4, 3, W - 5, H - 4)};
    cases[2].crck = true;
    cases[3].over = true;
    for (const BlockArgs& a : cases) {
        auto [want, lines] = Wanted(src, dst, a, a.width);
        ASSERT_TRUE(a.over || lines.size() > 1000);
        // One column a piece, three, and the whole block in one.
        for (size_t piece : {size_t(1), size_t(3 * H), size_t(1) << 20})
            for (int threads = 1; threads <= 4; threads++) {
                Outcome o = RunPass(src, dst, a, piece, threads);
                std::string what = std::to_string(a.x0) + " " + std::to_string(a.x1) + (a.crck ? " crck" : "") +
                                   (a.over ? " over" : "") + ", pieces of " + std::to_string(piece) + ", " +
                                   std::to_string(threads) + " threads";
                EXPECT_TRUE(o.ok) << what << ": " << o.error;
                EXPECT_EQ(FirstDifference(o.dst, want), -1) << what;
                EXPECT_EQ(FirstDifference(o.list, lines), -1) << what;
                EXPECT_EQ(o.screen, o.list) << what;
                EXPECT_EQ(o.asked, 1) << what;
            }
    }
}

// Pieces with more lines than a thread holds for a piece whose turn has not
// come: the thread waits for its turn and puts them out itself.
TEST(MergePass, ManyLinesAPieceGoOutInTheirOrder) {
    constexpr int W = 600, H = 200;
    // Three items on every square, other ones on each side.
    auto full = [](int16_t base) {
        return [base](int x, int y) {
            return square{1, 0, {int16_t(base + x % 50), int16_t(base + 50 + y % 50), int16_t(base + 100)}};
        };
    };
    const std::string src = MapBytes(W, H, full(1)), dst = MapBytes(W, H, full(301));
    BlockArgs a = Block(0, 0, 0, 0, W, H);
    auto [want, lines] = Wanted(src, dst, a, W);
    ASSERT_GT(lines.size() / W * 250, size_t(2) << 20);  // more than 2 MiB a piece of 250 columns
    for (int threads = 1; threads <= 4; threads++) {
        Outcome o = RunPass(src, dst, a, 250 * H, threads);
        EXPECT_TRUE(o.ok) << threads;
        EXPECT_EQ(FirstDifference(o.list, lines), -1) << threads;
        EXPECT_EQ(o.screen, o.list) << threads;
        EXPECT_EQ(o.dst, dst) << threads;
        EXPECT_EQ(o.asked, 0) << threads;  // nothing changed
    }
}

// A piece whose write fails stops the lines before its own, whatever the
// threads: those of every piece before it are out, and its squares merged.
TEST(MergePass, AFailedPieceStopsTheLinesAtIt) {
    constexpr int W = 120, H = 50, PER = 16;  // columns a piece
    const std::string src = MapBytes(W, H, [](int x, int y) { return Varied(uint32_t(x * H + y)); });
    const std::string dst = MapBytes(W, H, [](int x, int y) { return (x + y) % 7 ? square{} : square{13, 0, {}}; });
    BlockArgs a = Block(0, 0, 0, 0, W, H);
    // Writes fail from column 40 on: the third piece fails.
    const rlim_t limit = rlim_t(SquareOffset(40, 0, H));
    auto [want, lines] = Wanted(src, dst, a, 2 * PER);
    ASSERT_FALSE(lines.empty());
    for (int threads = 1; threads <= 4; threads++) {
        Outcome o = RunPass(src, dst, a, PER * H, threads, limit);
        EXPECT_FALSE(o.ok) << threads;
        EXPECT_EQ(o.error, "Error while writing 'dst.dat'") << threads;
        EXPECT_EQ(FirstDifference(o.list, lines), -1) << threads;
        EXPECT_EQ(o.screen, o.list) << threads;
        EXPECT_EQ(o.asked, 1) << threads;
        EXPECT_EQ(FirstDifference(o.dst.substr(0, size_t(SquareOffset(2 * PER, 0, H))),
                                  want.substr(0, size_t(SquareOffset(2 * PER, 0, H)))),
                  -1)
            << threads;
    }
    // Refused before the first write: nothing is written, and no line goes
    // out, every piece changing a square.
    for (int threads = 1; threads <= 4; threads++) {
        Outcome o = RunPass(src, dst, a, PER * H, threads, 0, true);
        EXPECT_FALSE(o.ok) << threads;
        EXPECT_EQ(o.error, "the record cannot be written") << threads;
        EXPECT_EQ(o.list, "") << threads;
        EXPECT_EQ(o.dst, dst) << threads;
        EXPECT_EQ(o.asked, 1) << threads;
    }
}

// A piece that throws (here the question before the first write) ends the
// pass on every thread with its exception, also while the pieces after it
// wait for their turn to put out their lines.
TEST(MergePass, AThrowingPieceEndsThePassOnEveryThread) {
    constexpr int W = 40, H = 30;
    // Only the first column changes; every square of the others is a conflict.
    const std::string src = MapBytes(W, H, [](int, int) { return square{2, 0, {7, 0, 0}}; });
    const std::string dst = MapBytes(W, H, [](int x, int) { return x == 0 ? square{} : square{3, 0, {7, 0, 0}}; });
    BlockArgs a = Block(0, 0, 0, 0, W, H);
    for (int threads = 1; threads <= 4; threads++) {
        TempDir d;
        WriteFile(d / "src.dat", src);
        WriteFile(d / "dst.dat", dst);
        OpenedMap s = OpenMap(d / "src.dat", O_RDONLY), t = OpenMap(d / "dst.dat", O_RDWR);
        ToolSetup setup;
        Captured screen, list;
        ConflictList conflicts;
        conflicts.setup = &setup;
        conflicts.screen = screen.stream;
        conflicts.file = list.stream;
        std::string error;
        auto refuse = [](std::string*) -> bool { throw std::runtime_error("no record"); };
        EXPECT_THROW(MergeBlockInPieces(a, s, t, conflicts, refuse, H, threads, &error), std::runtime_error) << threads;
        screen.Close();
        EXPECT_EQ(list.Close(), "") << threads;
    }
}

}  // namespace

}  // namespace vexmoor
