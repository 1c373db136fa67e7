// The conflicts file as the programs that resolve conflicts read it: each
// square's sides by their marks, a side whose line was deleted missing, a
// damaged mark named by its line.
#include "conflictsfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "mapbytes.h"
#include "run_program.h"

namespace vexmoor {

namespace {

// The values run terrain, structure, three items, the order in which a mark lists them: A gives "5
// 128 900 15 0". B brings a negative item and one above 1000, C leaves its items at zero, so signs
// and empty items go through the mark too.
const square A{5, 128, {900, 15, 0}}, B{0, 16, {-3, 1033, 2000}}, C{1, 0, {}};
// Two lines, the first of which starts with # like a mark but is none: the reader has to pass over
// it, and a file of these two lines alone reads as no conflicts.
const std::string HEAD = "# vexmoor map 20 x 8, coordinates: Grid (x 0, y 0, down)\nx,y,...\n";
constexpr ConflictSide merged = ConflictSide::merged, theirs = ConflictSide::theirs;

// The bracketed coordinates are the plain x and y here, so (12 3) is shown as "12,3". The newline
// is added here because ConflictMark returns the line without one.
std::string MarkLine(ConflictSide side, int x, int y, const square& s) {
    return ConflictMark(side, x, y, s, std::to_string(x) + "," + std::to_string(y)) + "\n";
}
// Only the coordinates are real, the rest is dots: the squares the tests expect back can come from
// the marks alone.
std::string SquareLine(int x, int y) { return std::to_string(x) + "," + std::to_string(y) + ",...\n"; }

// Four lines, each mark directly above its square's line. The parameters hide the constants of the
// same names, hence the full ConflictSide:: in the body.
std::string Pair(int x, int y, const square& merged, const square& theirs) {
    return MarkLine(ConflictSide::merged, x, y, merged) + SquareLine(x, y) +
           MarkLine(ConflictSide::theirs, x, y, theirs) + SquareLine(x, y);
}

// Expects text with bare \n; a \r\n already in it would become \r\r\n.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The position 12 3 and the label "5,5" differ on purpose: the numbers after the side are x and y,
// while the label is printed as given.
TEST(ConflictsFile, MarksSaySideSquareAndHowToPick) {
    EXPECT_EQ(ConflictsFileName("maps/vxmap.dat"), "maps/vxmap.dat.conflicts.csv");
    EXPECT_EQ(ConflictMark(ConflictSide::merged, 12, 3, A, "5,5"),
              "# merged 12 3: 5 128 900 15 0 (5,5 as the merge wrote it into the map, ours where both changed: to "
              "keep it, delete the theirs line below)");
    EXPECT_EQ(ConflictMark(ConflictSide::theirs, 12, 3, B, "5,5"),
              "# theirs 12 3: 0 16 -3 1033 2000 (5,5 as theirs has it: to take it, delete the merged line above)");
}

// A side counts as deleted when its mark is followed by another mark or by the end of the file
// instead of a square's line.
TEST(ConflictsFile, ReadsEachSquareWithTheSidesLeft) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::vector<ConflictSquare> want;
    } cases[] = {
        {"as written",
         HEAD + Pair(12, 3, A, B) + Pair(0, 7, C, A),
         {{12, 3, A, B, true, true}, {0, 7, C, A, true, true}}},
        {"a theirs line deleted",
         HEAD + MarkLine(merged, 12, 3, A) + SquareLine(12, 3) + MarkLine(theirs, 12, 3, B) + Pair(0, 7, C, A),
         {{12, 3, A, {}, true, false}, {0, 7, C, A, true, true}}},
        {"a merged line deleted, the last theirs line too, CR LF",
         WithCrLf(HEAD + MarkLine(merged, 12, 3, A) + MarkLine(theirs, 12, 3, B) + SquareLine(12, 3) +
                  MarkLine(merged, 0, 7, C) + SquareLine(0, 7) + MarkLine(theirs, 0, 7, A)),
         {{12, 3, {}, B, false, true}, {0, 7, C, {}, true, false}}},
        {"no conflict left", HEAD, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "c.csv", c.text);
        std::vector<ConflictSquare> got;
        std::string error;
        ASSERT_TRUE(ReadConflictsFile(dir / "c.csv", &got, &error)) << error;
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].x, c.want[k].x);
            EXPECT_EQ(got[k].y, c.want[k].y);
            EXPECT_EQ(got[k].has_merged, c.want[k].has_merged);
            EXPECT_EQ(got[k].has_theirs, c.want[k].has_theirs);
            // A deleted side's mark still holds its values, so they are compared only where the
            // side is left.
            EXPECT_TRUE(!c.want[k].has_merged || got[k].merged == c.want[k].merged) << k;
            EXPECT_TRUE(!c.want[k].has_theirs || got[k].theirs == c.want[k].theirs) << k;
        }
    }
}

// Resolved squares leave the file, every other byte stays; the file goes
// with its last mark.
TEST(ConflictsFile, ResolvedSquaresAreDroppedAndTheLastTakesTheFile) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::vector<ConflictPos> resolved;
        std::string left;  // "" when the file goes
    } cases[] = {
        {"one of two", HEAD + Pair(12, 3, A, B) + Pair(0, 7, C, A), {{12, 3}}, HEAD + Pair(0, 7, C, A)},
        {"its merged line deleted by hand: the next mark stays",
         HEAD + MarkLine(merged, 12, 3, A) + MarkLine(theirs, 12, 3, B) + SquareLine(12, 3) + Pair(0, 7, C, A),
         {{12, 3}},
         HEAD + Pair(0, 7, C, A)},
        {"CR LF, a blank line",
         WithCrLf(HEAD + Pair(0, 7, C, A) + "\n" + Pair(12, 3, A, B)),
         {{0, 7}},
         WithCrLf(HEAD + "\n" + Pair(12, 3, A, B))},
        {"the last two", HEAD + Pair(12, 3, A, B) + Pair(0, 7, C, A), {{0, 7}, {12, 3}}, ""},
        {"a square not in it", HEAD + Pair(12, 3, A, B), {{3, 12}}, HEAD + Pair(12, 3, A, B)},
    };
    // With a merged line deleted, the theirs mark comes right after the merged one and must not be
    // taken for its square's line. Squares may be named in another order than the file's, and (3
    // 12) does not match (12 3): the call succeeds and changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "c.csv", c.text);
        // Starts as true, so that the call has to clear it where the file stays.
        bool removed = true;
        std::string error;
        ASSERT_TRUE(DropConflicts(dir / "c.csv", c.resolved, &removed, &error)) << error;
        EXPECT_EQ(removed, c.left.empty());
        EXPECT_EQ(access((dir / "c.csv").c_str(), F_OK) == 0, !c.left.empty());
        if (!c.left.empty()) {
            EXPECT_EQ(ReadFile(dir / "c.csv"), c.left);
        }
    }
    bool removed = false;
    std::string error;
    EXPECT_FALSE(DropConflicts(dir / "none.csv", {{1, 1}}, &removed, &error));
    EXPECT_EQ(error, "Can't read '" + (dir / "none.csv") + "': No such file or directory");
}

TEST(ConflictsFile, ADamagedMarkIsNamedByItsLine) {
    TempDir dir;
    std::vector<ConflictSquare> got;
    std::string error;
    // In turn: no colon, 256 where a byte ends at 255, four values instead of five, a negative x.
    for (const char* bad : {"# merged 12 3 5 128 900 15 0", "# theirs 12 3: 5 256 900 15 0", "# merged 12 3: 5 1 2 3",
                            "# theirs -1 3: 5 0 0 0 0"}) {
        WriteFile(dir / "c.csv", "x,y,...\n" + Pair(1, 1, A, B) + bad + "\n1,1,...\n");
        EXPECT_FALSE(ReadConflictsFile(dir / "c.csv", &got, &error)) << bad;
        EXPECT_EQ(error, "'" + (dir / "c.csv") + "' line 6: not a conflict mark") << bad;
    }
    EXPECT_FALSE(ReadConflictsFile(dir / "none.csv", &got, &error));
    EXPECT_EQ(error, "Can't read '" + (dir / "none.csv") + "': No such file or directory");
}

}  // namespace

}  // namespace vexmoor
