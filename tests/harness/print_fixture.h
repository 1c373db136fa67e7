// For the tests of printouts (print/ and the editor's printing keys).
// Printouts land in the port files of the current directory, so every test
// runs in a fresh temporary directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "mapbytes.h"
#include "mapprint.h"
#include "run_program.h"
#include "square.h"

namespace vexmoor {

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_dir_ = buf;
        dir_ = MakeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_dir_.c_str()), 0);
        RemoveTree(dir_);
    }
    static bool Exists(const char* name) { return access(name, F_OK) == 0; }

    std::string dir_;

private:
    std::string old_dir_;
};

// ESC followed by the text.
inline std::string Esc(const std::string& s) { return "\x1b" + s; }

// The PCL cursor commands as the printer receives them.
inline std::string Goto(int x, int y) { return Esc("*p" + std::to_string(x) + "x" + std::to_string(y) + "Y"); }
inline std::string GotoX(int x) { return Esc("*p" + std::to_string(x) + "X"); }
inline std::string Font(const char* id) { return Esc(std::string("(") + id + "X"); }

// A database file of XX x YY squares, zero but for the given ones.
inline void MakeDatabase(const std::string& name, int XX, int YY,
                         const std::map<std::pair<int, int>, square>& squares) {
    WriteFile(name, MapBytes(XX, YY, squares));
}

// The print window at (orgx, orgy) of a map of XX x YY squares, zero but for
// the given ones, as the editor hands it to a printout.
inline PrintWindow WindowOn(int XX, int YY, int orgx, int orgy,
                            const std::map<std::pair<int, int>, square>& squares = {}) {
    PrintWindow w;
    w.XX = XX;
    w.YY = YY;
    w.orgx = orgx;
    w.orgy = orgy;
    for (const auto& [xy, s] : squares) {
        const int i = xy.first - orgx, j = xy.second - orgy;
        if (i >= 0 && i < WIN_COLS && j >= 0 && j < WIN_ROWS) w.squares[i][j] = s;
    }
    return w;
}

}  // namespace vexmoor
