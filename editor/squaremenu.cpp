#include "squaremenu.h"

#include <algorithm>
#include <cstdio>

#include "console.h"
#include "mapview.h"
#include "number.h"
#include "session.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr char MENU_FILE[] = "vxmoor.mnu";
constexpr int SQUARE_TEXTS = 6;  // terrain, structure, mark, three items
constexpr int GOTO_NUMBERS = 2;  // X, Y
constexpr uint8_t BORDER = 179;

bool MenuBeginsWith(const menu& m, int n, int type) {
    if (m.count < n) return false;
    for (int i = 0; i < n; i++)
        if (m.items[i].type != type) return false;
    return true;
}

template <size_t N>
std::string_view Name(const char (&field)[N]) {
    return FieldText(field, N);
}

void SetText(menu& m, int i, std::string_view text) { CopyField(m.items[i].text, MENU_TEXT, text); }

std::string_view TextOf(const menu& m, int i) { return FieldText(m.items[i].text); }

// The last screen column an unframed box wrote: its interior, and value
// texts longer than their fields.
int RightmostColumn(const menu& m) {
    int right = m.x + m.width - 1;
    for (int i = 0; i < m.count && i < MENU_ITEMS; i++) {
        const mitem& it = m.items[i];
        const int shown = std::max(int(it.vlen), int(TextOf(m, i).size()));
        right = std::max(right, m.x + it.dx + it.vcol + shown - 1);
    }
    return right;
}

// An item text longer than the square menu's field reaches into the cells
// to the right of the cursor cell: those are drawn again, and past the last
// cell the blank margin is cleared. A framed box puts back what it covered.
void RedrawRightOf(EditorState& st, int right) {
    if (st.squaremenu.framed) return;
    const int first = 6 * st.curx + 8;  // the next cell's terrain field on
    if (right < first) return;
    for (int i = st.curx + 1; i < SCREEN_COLS_SQ && 6 * i + 1 <= right; i++)
        if (st.win.orgx + i < st.win.XX) ShowSquare(st, i, st.cury);
    const int margin = 6 * SCREEN_COLS_SQ + 1;
    if (right >= margin) {
        TextColor(st.screen, LIGHTGRAY);
        TextBackground(st.screen, BLACK);
        ClearRect(st.screen, std::max(first, margin), 4 * st.cury + 2, right, 4 * st.cury + 4);
    }
}

}  // namespace

bool LoadMenus(EditorState& st) {
    static const ListRoom no_lists[MENU_ITEMS] = {};
    FILE* f = std::fopen(MENU_FILE, "r");
    if (!f) {
        StdoutWrite(std::string("Can't find file '") + MENU_FILE + "'\n");
        return false;
    }
    std::string error;
    MenuLoad load = LoadMenu(f, st.squaremenu, no_lists, &error);
    if (load == MenuLoad::loaded) load = LoadMenu(f, st.gotomenu, no_lists, &error);
    std::fclose(f);
    if (load == MenuLoad::abnormal) throw AbnormalEnd(error);
    if (load == MenuLoad::faulty) {
        StdoutWrite(error);
        return false;
    }
    // Other items there would turn the square's texts into numbers, or
    // leave the go-to target unread.
    if (!MenuBeginsWith(st.squaremenu, SQUARE_TEXTS, TEXT_ITEM)) {
        StdoutWrite(std::string(MENU_FILE) + ": the square menu must begin with six text items\n");
        return false;
    }
    if (!MenuBeginsWith(st.gotomenu, GOTO_NUMBERS, NUMBER_ITEM)) {
        StdoutWrite(std::string(MENU_FILE) + ": the goto menu must begin with two number items\n");
        return false;
    }
    return true;
}

int TerrainOfKey(int key, const NameTables& names) {
    int match = -1;
    for (int i = 0; i < names.TERRAIN && i < TERRAIN_MAX; i++) {
        const int k = static_cast<unsigned char>(names.terkey[i]);
        if (key == k || key == k - 32) match = i;  // a lower-case key letter answers to its capital
    }
    return match;
}

bool QuickKey(int key, square& s, const NameTables& names) {
    const int match = TerrainOfKey(key, names);
    if (match < 0) return false;
    if (s.ter != 0 && match != 0) return false;
    s.ter = uint8_t(match);
    return true;
}

void SquareToMenu(const square& s, const NameTables& names, int curx, int cury, menu& m) {
    const int ter = s.ter, bui = s.bui & STRUCT_MASK;
    SetText(m, 0, ter < TERRAIN_MAX ? Name(names.terrain[ter]) : "");
    SetText(m, 1, bui < STRUCTURE_MAX ? Name(names.building[bui]) : "");
    SetText(m, 2, s.bui & SCOUTED ? "*" : "  ");
    for (int n = 0; n < 3; n++) SetText(m, 3 + n, ItemToText(s.item[n], names));
    m.x = int16_t(6 * curx + 2);  // the terrain field of the cursor cell
    m.y = int16_t(4 * cury + 2);
}

void MenuToSquare(const menu& m, const NameTables& names, square& s) {
    s = square{};
    for (int i = 1; i < names.TERRAIN && i < TERRAIN_MAX; i++)
        if (TextOf(m, 0) == Name(names.terrain[i])) s.ter = uint8_t(i);
    for (int j = 1; j < names.STRUCTURE && j < STRUCTURE_MAX; j++)
        if (TextOf(m, 1) == Name(names.building[j])) s.bui = uint8_t(j);
    if (TextOf(m, 2).substr(0, 1) == "*") s.bui |= SCOUTED;
    for (int n = 0; n < 3; n++) s.item[n] = TextToItem(TextOf(m, 3 + n), names);
}

Origin GotoOrigin(int X, int Y, const CoordSystems& xy, int XX, int YY) {
    int x = DatabaseX(xy, X), y = DatabaseY(xy, Y);
    x = std::min(std::max(x, 0), XX - SCREEN_COLS_SQ);
    y = std::min(std::max(y, 0), YY - SCREEN_ROWS_SQ);
    return {x, y};
}

std::string LostText(const menu& m, const NameTables& names, const square& s) {
    const std::string_view ter = TextOf(m, 0), bui = TextOf(m, 1);
    if (s.ter == 0 && !AllBlanks(ter) && ter != Name(names.terrain[0]))
        return "No terrain '" + std::string(ter) + "': the square has no terrain now";
    if ((s.bui & STRUCT_MASK) == 0 && !AllBlanks(bui) && bui != Name(names.building[0]))
        return "No structure '" + std::string(bui) + "': the square has no structure now";
    for (int n = 0; n < 3; n++) {
        std::string_view text = TextOf(m, 3 + n);
        if (s.item[n] >= PLANT_BASE && s.item[n] < STAR_MARK) continue;  // a plant's name
        std::string_view number = text.substr(!text.empty() && (text[0] == '*' || text[0] == '!'));
        size_t used = 0;
        DecimalPrefix(number, &used);
        if (used > 0 || AllBlanks(number)) continue;
        if (s.item[n] == 0) return "No plant '" + std::string(text) + "': the item is empty now";
        return "No plant '" + std::string(number) + "': the item is " + ItemToText(s.item[n], names) + " now";
    }
    return {};
}

void EditSquare(EditorState& st) {
    menu& m = st.squaremenu;
    SquareToMenu(st.win.mapwin[st.curx][st.cury], st.names, st.curx, st.cury, m);
    const int reach = RightmostColumn(m);  // before typing: longer texts than typing gives
    OpenMenu(st.screen, m);
    WalkMenu(st.screen, *st.keys, m);  // Esc keeps what was typed, like F1
    CloseMenu(st.screen, m);
    square s;
    MenuToSquare(m, st.names, s);
    RedrawRightOf(st, std::max(reach, RightmostColumn(m)));
    SetSquare(st, st.curx, st.cury, s);
    // The box may reach one column past the cell: the next cell's left
    // border, or past the last cell the blank column beside the map.
    const int col = 6 * st.curx + 7;
    const bool last = st.curx == SCREEN_COLS_SQ - 1;
    TextColor(st.screen, LIGHTGRAY);
    TextBackground(st.screen, BLACK);
    for (int line = 4 * st.cury + 2; line <= 4 * st.cury + 4; line++) {
        GotoXY(st.screen, col, line);
        PutCh(st.screen, last ? ' ' : BORDER);
    }
    MarkCursor(st, st.curx, st.cury, true);
    if (std::string lost = LostText(m, st.names, s); !lost.empty()) ShowAlert(st, lost);
}

void GoTo(EditorState& st) {
    menu& m = st.gotomenu;
    OpenMenu(st.screen, m);
    WalkMenu(st.screen, *st.keys, m);
    CloseMenu(st.screen, m);
    Origin o = GotoOrigin(int16_t(m.items[0].value), int16_t(m.items[1].value), st.xy, st.win.XX, st.win.YY);
    ShowMap(st, o.x, o.y);
}

}  // namespace vexmoor
