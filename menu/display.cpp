// Drawing menu boxes, items and list box rows into the screen buffer.
#include <cstdio>
#include <new>

#include "console.h"
#include "menu.h"

namespace vexmoor {

namespace {

// Paints menus and list boxes on a Screen by placing the cursor, setting colours and writing frame
// characters and field texts. OpenMenu keeps the cells a framed box will cover in the menu's save
// field, draws the frame and labels, and leaves the value fields to DrawItem; CloseMenu puts the
// saved cells back, so the two calls belong in pairs. The list box functions hold no state:
// position, size and first visible entry come in with the call, and the text colour is the one
// last set.
enum : uint8_t {
    FRAME_TOP_LEFT = 201,
    FRAME_LINE = 205,
    FRAME_TOP_RIGHT = 187,
    FRAME_SIDE = 186,
    FRAME_BOTTOM_LEFT = 200,
    FRAME_BOTTOM_RIGHT = 188,
};

// A count of zero or less writes nothing, which lets DrawItem pass a negative padding when a text
// is wider than its field.
void PutRun(Screen& s, uint8_t c, int n) {
    for (int k = 0; k < n; k++) PutCh(s, c);
}

// A copy of the screen under a box; running out of memory ends the program.
std::vector<Cell> SaveUnder(const Screen& s, int left, int top, int right, int bottom, const char* failure) {
    try {
        return SaveRect(s, left, top, right, bottom);
    } catch (const std::bad_alloc&) {
        throw AbnormalEnd(failure);
    }
}

}  // namespace

// The type is tested first because byte MARK_BYTE is a mark in mark lists alone; elsewhere it
// belongs to the entry's text field.
uint8_t LeftBorder(int type, const mitem& it, int e) {
    return type == MARK_LIST && it.list[e][MARK_BYTE] ? uint8_t('*') : uint8_t(FRAME_SIDE);
}

void OpenMenu(Screen& s, menu& m) {
    TextColor(s, m.color);
    TextBackground(s, BLACK);
    if (m.framed) {
        // With x 10 and width 20 the frame stands in columns 9 to 30, while the saved and cleared
        // area runs to column 31. CloseMenu works out the same rectangle from the menu again, so
        // x, y, width and height must stay unchanged while the box is open.
        const int left = m.x - 1, top = m.y - 1, right = m.x + m.width + 1, bottom = m.y + m.height;
        m.save = SaveUnder(s, left, top, right, bottom, "nincs eleg memoria a menu kirakasahoz!\n");
        ClearRect(s, left, top, right, bottom);
        GotoXY(s, left, top);
        PutCh(s, FRAME_TOP_LEFT);
        PutRun(s, FRAME_LINE, m.width);
        PutCh(s, FRAME_TOP_RIGHT);
        for (int line = m.y; line < bottom; line++) {
            GotoXY(s, left, line);
            PutCh(s, FRAME_SIDE);
            GotoXY(s, m.x + m.width, line);
            PutCh(s, FRAME_SIDE);
        }
        GotoXY(s, left, bottom);
        PutCh(s, FRAME_BOTTOM_LEFT);
        PutRun(s, FRAME_LINE, m.width);
        PutCh(s, FRAME_BOTTOM_RIGHT);
    } else {
        // Nothing is saved for an unframed menu, so CloseMenu leaves its cells on the screen.
        ClearRect(s, m.x, m.y, m.x + m.width - 1, m.y + m.height - 1);
    }
    for (int i = 0; i < m.count && i < MENU_ITEMS; i++) {
        const mitem& it = m.items[i];
        GotoXY(s, m.x + it.dx, m.y + it.dy);
        TextColor(s, m.enabled[i] ? int(m.color) : int(DARKGRAY));
        TextBackground(s, BLACK);
        PutStr(s, FieldText(it.label));
        DrawItem(s, m, i, false);
    }
}

void CloseMenu(Screen& s, menu& m) {
    if (!m.framed) return;
    RestoreRect(s, m.x - 1, m.y - 1, m.x + m.width + 1, m.y + m.height, m.save);
    m.save = {};
}

void DrawItem(Screen& s, const menu& m, int i, bool highlighted) {
    const mitem& it = m.items[i];
    GotoXY(s, m.x + it.dx + it.vcol, m.y + it.dy);
    if (!m.enabled[i]) {
        TextColor(s, DARKGRAY);
        TextBackground(s, BLACK);  // a disabled item is never shown highlighted
    } else {
        TextColor(s, it.type == SUBMENU_ITEM ? int(CYAN) : int(m.color));
        TextBackground(s, highlighted ? int(m.hilite) : int(BLACK));
    }
    std::string_view text = FieldText(it.text);
    PutStr(s, text);
    // Noted after the text but before the padding: WalkTyped writes the next character wherever
    // this function leaves the cursor.
    const int col = WhereX(s), line = WhereY(s);
    PutRun(s, ' ', it.vlen - int(text.size()));
    if (it.type == SUBMENU_ITEM && it.sub) {
        int set = 0;
        // Counts the attached menu's items with a non-zero value. The five-column format lets a
        // shorter count wipe a longer one: 9 after 10 leaves no stray digit.
        for (int k = 0; k < it.sub->count && k < MENU_ITEMS; k++) set += it.sub->items[k].value != 0;
        char count[16];
        std::snprintf(count, sizeof count, "%-5d", set);
        PutStr(s, count);
    }
    GotoXY(s, col, line);
}

void ListRow(Screen& s, int X, int Y, int background, int index, int top, const mitem& it) {
    TextBackground(s, background);
    GotoXY(s, X, Y + index - top);
    PutStr(s, EntryText(it, index));
}

void ListRows(Screen& s, int type, int X, int Y, int W, int H, const mitem& it, int top) {
    TextBackground(s, BLACK);
    ClearRect(s, X, Y, X + W - 1, Y + H - 1);
    for (int r = 0; r < H; r++) {
        const int e = top + r;
        GotoXY(s, X - 1, Y + r);
        // Marks are shown in column X - 1, outside the cleared area, so the border is rewritten
        // with the text.
        PutCh(s, LeftBorder(type, it, e));
        PutStr(s, EntryText(it, e));
    }
}

void ListFrame(Screen& s, const mitem& it, int X, int Y, int W, int H, int top) {
    GotoXY(s, X - 1, Y - 1);
    PutCh(s, FRAME_TOP_LEFT);
    PutRun(s, FRAME_LINE, W);
    PutCh(s, FRAME_TOP_RIGHT);
    for (int r = 0; r < H; r++) {
        const int e = top + r;
        GotoXY(s, X - 1, Y + r);
        PutCh(s, LeftBorder(it.type, it, e));
        PutStr(s, EntryText(it, e));
        GotoXY(s, X + W, Y + r);
        PutCh(s, FRAME_SIDE);
    }
    GotoXY(s, X - 1, Y + H);
    PutCh(s, FRAME_BOTTOM_LEFT);
    PutCh(s, '[');
    PutCh(s, ']');
    PutRun(s, FRAME_LINE, W - 2);
    GotoXY(s, X + W, Y + H);  // under the right border even when the box is narrower than "[]"
    PutCh(s, FRAME_BOTTOM_RIGHT);
}

void ListSearchShown(Screen& s, int X, int Y, int W, int H, std::string_view prefix) {
    TextBackground(s, BLACK);
    GotoXY(s, X + 1, Y + H);
    PutStr(s, prefix);
    PutCh(s, ']');
    // A growing prefix overwrites its old bracket, but an emptied one leaves characters behind;
    // the line run from X + 2 covers them.
    if (prefix.empty()) PutRun(s, FRAME_LINE, W - 2);
}

}  // namespace vexmoor
