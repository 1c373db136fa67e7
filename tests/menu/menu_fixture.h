// Menus for tests, loaded from small menu files, and looks at the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "menu.h"

namespace vexmoor {

// List storage for every item, room for 32 entries each.
struct Lists {
    ListSlot store[MENU_ITEMS][32];
    ListRoom plist[MENU_ITEMS];
    Lists() {
        std::memset(store, 0x5A, sizeof store);  // stale bytes the loader must not show
        for (int i = 0; i < MENU_ITEMS; i++) plist[i] = ListRoom{store[i], 32};
    }
};

// Loads the menus of `text` one after the other; `plist` null gives the
// editor's table of empty entries.
inline void LoadText(const std::string& text, menu* menus, int n, const ListRoom* plist = nullptr) {
    static const ListRoom none[MENU_ITEMS] = {};
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(f, nullptr);
    std::string reason;
    for (int k = 0; k < n; k++)
        EXPECT_EQ(LoadMenu(f, menus[k], plist ? plist : none, &reason), MenuLoad::loaded) << reason;
    fclose(f);
}

inline std::string Text(const char* field) { return std::string(FieldText(field)); }

inline Cell At(const Screen& s, int col, int line) { return s.cells[line - 1][col - 1]; }

// `n` characters of a line from `col`.
inline std::string Chars(const Screen& s, int col, int line, int n) {
    std::string out;
    for (int k = 0; k < n; k++) out.push_back(char(At(s, col + k, line).ch));
    return out;
}

// A screen full of distinct cells, so that any cell drawn or restored shows.
inline void Fill(Screen& s) {
    for (int l = 0; l < SCREEN_HEIGHT; l++)
        for (int c = 0; c < SCREEN_WIDTH; c++)
            s.cells[l][c] = Cell{uint8_t('A' + (l + c) % 26), uint8_t(Attr(c % 16, l % 8))};
}

inline bool SameCell(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }

inline bool SameCells(const Screen& a, const Screen& b) { return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0; }

// Runs `f` until the scripted keys run out, which leaves the screen as the
// user sees it while the program waits for the next key.
template <class F>
void UntilKeysRunOut(F f) {
    EXPECT_THROW(f(), std::runtime_error);
}

}  // namespace vexmoor
