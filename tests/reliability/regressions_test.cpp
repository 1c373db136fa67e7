// Inputs the fuzzers found faults with (fuzz/regressions/<target>/), replayed
// through the code that failed on them.
#include <filesystem>

#include <gtest/gtest.h>

#include "files.h"
#include "menu.h"

namespace vexmoor {

namespace {

std::vector<std::string> Regressions(const std::string& target) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(SourcePath("fuzz/regressions/" + target)))
        files.push_back(e.path().string());
    return files;
}

bool SameScreen(const Screen& a, const Screen& b) {
    for (int line = 0; line < SCREEN_HEIGHT; line++)
        for (int col = 0; col < SCREEN_WIDTH; col++)
            if (a.cells[line][col].ch != b.cells[line][col].ch || a.cells[line][col].attr != b.cells[line][col].attr)
                return false;
    return true;
}

// A framed box far larger than the screen: opening it once saved every cell
// of the box, gigabytes for a few bytes of menu file.
TEST(FuzzRegressions, MenusShowWithinTheScreensMemory) {
    for (const std::string& path : Regressions("menu")) {
        SCOPED_TRACE(path);
        FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_TRUE(f);
        const ListRoom plist[MENU_ITEMS] = {};
        menu first, second;
        std::string reason;
        ASSERT_EQ(LoadMenu(f, first, plist, &reason), MenuLoad::loaded) << reason;
        ASSERT_EQ(LoadMenu(f, second, plist, &reason), MenuLoad::loaded) << reason;
        std::fclose(f);
        for (menu* m : {&first, &second}) {
            Screen s;
            for (int line = 0; line < SCREEN_HEIGHT; line++)
                for (int col = 0; col < SCREEN_WIDTH; col++) s.cells[line][col] = Cell{uint8_t('a' + col % 26), 0x17};
            const Screen before = s;
            OpenMenu(s, *m);
            EXPECT_LE(m->save.size(), size_t(SCREEN_WIDTH * SCREEN_HEIGHT));
            for (int i = 0; i < m->count; i++) DrawItem(s, *m, i, i == 0);
            CloseMenu(s, *m);
            if (m->framed) {
                EXPECT_TRUE(SameScreen(s, before)) << "the screen under the box did not come back";
            }
        }
    }
}

// Databases whose header promised more than the file held: a merge into one
// must not write (it once grew the file to where the header's squares lie).
TEST(FuzzRegressions, MergeblkLeavesDamagedDestinationsAlone) {
    for (const std::string& path : Regressions("database")) {
        SCOPED_TRACE(path);
        TempDir dir;
        const std::string data = ReadFile(path);
        WriteFile(dir.path + "/dest.dat", data);
        WriteFile(dir.path + "/source.dat", Map(20, 12));
        RunResult r = RunProgramIn(dir.path, "mergeblk",
                                   {"source.dat", "dest.dat", "1", "1", "0", "0", "13", "6", "over"}, "", 10);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(ReadFile(dir.path + "/dest.dat") == data) << "the damaged destination was written";
    }
}

}  // namespace

}  // namespace vexmoor
