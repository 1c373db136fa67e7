// An editor state over a database in a fresh temporary directory, with small
// name tables and scripted keys, for the map screen and key loop tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "mapbytes.h"
#include "mapfile.h"
#include "run_program.h"
#include "squaremenu.h"
#include "state.h"
#include "stepkeys.h"

namespace vexmoor {

class MapFixture : public ::testing::Test {
protected:
    std::string dir;
    EditorState st;
    ScriptedKeys keys;

    void SetUp() override {
        dir = MakeTempDir();
        st.win.dbname = dir + "/map.dat";
        st.keys = &keys;
        NameTables& t = st.names;
        t.TERRAIN = 10;  // codes 10 to 14 lie in the colour table, not in the names
        for (int i = 0; i < t.TERRAIN; i++) {
            t.terrain[i][0] = 'T';
            t.terrain[i][1] = char('a' + i);
            t.terkey[i] = char('a' + i);
        }
        t.STRUCTURE = 5;
        for (int j = 0; j < t.STRUCTURE; j++) {
            t.building[j][0] = 'B';
            t.building[j][1] = char('0' + j);
        }
        const char* plants[] = {"Oak", "Ash", "Ox", "Yew", "Fir"};
        t.STUFF_NO = 5;
        for (int k = 0; k < t.STUFF_NO; k++) std::strcpy(t.stuff[k], plants[k]);
    }
    void TearDown() override { RemoveTree(dir); }

    // The two menus that come with the editor, loaded as at start-up.
    void LoadEditorMenus() {
        WriteFile(dir + "/vxmoor.mnu", ReadFile(SourcePath("data/vxmoor.mnu")));
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        bool loaded = LoadMenus(st);
        ASSERT_EQ(chdir(cwd), 0);
        ASSERT_TRUE(loaded);
    }

    void MakeMap(int XX, int YY) {
        std::string error;
        ASSERT_TRUE(CreateMap(st.win.dbname, YY, XX, &error)) << error;
    }

    // Square (x, y) of the database file itself.
    square FileSquare(int x, int y) {
        std::string data = ReadFile(st.win.dbname);
        int64_t at = SquareOffset(x, y, st.win.YY);
        EXPECT_LE(at + SQUARE_BYTES, int64_t(data.size()));
        return DecodeSquare(reinterpret_cast<const uint8_t*>(data.data()) + at);
    }
    void PutFileSquare(int x, int y, const square& s, int YY) {
        std::string data = ReadFile(st.win.dbname);
        EncodeSquare(s, reinterpret_cast<uint8_t*>(data.data()) + SquareOffset(x, y, YY));
        WriteFile(st.win.dbname, data);
    }

    void DefineSystem(int slot, int zerox, int zeroy, int ydir, const char* name) {
        XYSys& s = st.xy.xysys[slot];
        s.zerox = int16_t(zerox);
        s.zeroy = int16_t(zeroy);
        s.ydir = ydir;
        std::snprintf(s.xyname, sizeof s.xyname, "%-7.7s", name);
        if (slot >= st.xy.XYSYS_NO) st.xy.XYSYS_NO = slot + 1;
    }

    Cell At(int col, int line) const { return st.screen.cells[line - 1][col - 1]; }
    std::string Text(int col, int line, int n) const {
        std::string s;
        for (int c = col; c < col + n; c++) s.push_back(char(At(c, line).ch));
        return s;
    }
    // A status line as drawn: origin from column 1, name from 14, cursor
    // from 22; without trailing blanks, like Status().
    static std::string StatusOf(const std::string& origin, const std::string& name, const std::string& cursor) {
        std::string s = origin;
        s.resize(13, ' ');
        s += name;
        s.resize(21, ' ');
        s += cursor;
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static std::string Pos(const char* open, int x, const char* sep, int y) {
        return open + std::to_string(x) + sep + std::to_string(y) + ")";
    }
    // The status line without its trailing blanks.
    std::string Status() const {
        std::string s = Text(1, 25, 80);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

}  // namespace vexmoor
