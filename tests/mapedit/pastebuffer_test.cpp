#include "pastebuffer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "mapbytes.h"
#include "state_fixture.h"
#include "statefolder.h"

namespace vexmoor {

namespace {

using PasteBufferTest = StateFolderTest;

// What was copied is there for the next run, whichever map it pastes into.
TEST_F(PasteBufferTest, SurvivesARestart) {
    PasteBuffer b;
    std::string error;
    ASSERT_TRUE(LoadPasteBuffer(&b, &error)) << error;  // nothing copied yet: empty
    EXPECT_EQ(b.width, 0);
    PasteBuffer copied{2, 3, {}};
    for (int k = 0; k < 6; k++) copied.squares.push_back(Varied(uint32_t(k)));
    ASSERT_TRUE(SavePasteBuffer(copied, &error)) << error;
    ASSERT_TRUE(LoadPasteBuffer(&b, &error)) << error;
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 3);
    ASSERT_EQ(b.squares.size(), 6u);
    for (size_t k = 0; k < 6; k++) EXPECT_TRUE(b.squares[k] == copied.squares[k]) << k;
    EXPECT_EQ(ReadFile(state / "vexmoor/paste").size(), 12u + 6 * 8 + 4);
}

// A buffer cut short or changed is refused, not pasted.
TEST_F(PasteBufferTest, ADamagedBufferIsRefused) {
    std::string error;
    PasteBuffer one{1, 1, {square{3, 0, {}}}};
    ASSERT_TRUE(SavePasteBuffer(one, &error)) << error;
    const std::string whole = ReadFile(state / "vexmoor/paste");
    for (const std::string& bytes : {whole.substr(0, whole.size() - 1), whole.substr(0, 8) + whole.substr(9)}) {
        WriteFile(state / "vexmoor/paste", bytes);
        PasteBuffer b;
        EXPECT_FALSE(LoadPasteBuffer(&b, &error));
        EXPECT_EQ(error, "The paste buffer '" + state.path + "/vexmoor/paste' is damaged: copy a block again");
        EXPECT_EQ(b.width, 0);
    }
    std::string flipped = whole;
    flipped[12] ^= 1;
    WriteFile(state / "vexmoor/paste", flipped);
    PasteBuffer b;
    EXPECT_FALSE(LoadPasteBuffer(&b, &error));
}

// Without XDG_STATE_HOME (or with a relative one) the folder is under
// ~/.local/state, made for the user alone.
TEST_F(PasteBufferTest, TheStateFolderFallsBackToHome) {
    const char* home = getenv("HOME");
    const std::string old_home = home ? home : "";
    setenv("HOME", maps.path.c_str(), 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);
    std::string folder, error;
    const bool made = StateFolder("undo", &folder, &error);
    if (home) setenv("HOME", old_home.c_str(), 1);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(folder, maps / ".local/state/vexmoor/undo");
    struct stat st;
    ASSERT_EQ(stat((maps / ".local/state/vexmoor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace

}  // namespace vexmoor
