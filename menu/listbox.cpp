// The list box of a list item: scrolling, type-to-search, choosing an
// entry, marking entries, editing a table list's numbers.
#include <new>
#include <string>

#include "console.h"
#include "menu.h"
#include "number.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Runs a list box over one list item: ListBox saves the screen below, draws the frame and loops
// over keys until result is no longer 0. The functions here share one Box, in which cur is the
// highlighted entry and top the first visible one. They keep cur within the H rows from top, and
// top + H at no more than N, so the visible rows are real entries. Choices, marks and edited
// numbers go straight into the item and its slots, so leaving with Esc does not undo marks or
// edits.
struct Box {
    Screen& s;
    KeyInput& keys;
    menu& m;
    mitem& it;
    int X, Y, W, H, N;
    int cur = 0, top = 0;
    std::string prefix;  // typed to search
    int result = 0;
};

// With 20 entries and 5 rows, entry 3 gives top 0, entry 7 gives top 7, and entry 17 gives top 15,
// so that the last page stays full.
int TopFor(const Box& b, int cur) {
    if (cur < b.H) return 0;
    if (b.N - cur < b.H) return b.N - b.H;
    return cur;
}

// Draws the row at the present cur and top, so a highlight has to be taken off before either of
// them changes.
void Row(Box& b, int background) { ListRow(b.s, b.X, b.Y, background, b.cur, b.top, b.it); }
void Rows(Box& b) { ListRows(b.s, b.it.type, b.X, b.Y, b.W, b.H, b.it, b.top); }

void SetMarks(Box& b, char mark) {
    for (int j = 0; j < b.N; j++) b.it.list[j][MARK_BYTE] = mark;
    Rows(b);
}

// ListBox removes the highlight before this call and sets it again afterwards; here the rows are
// redrawn just when top moves or marks change.
void ListScanKey(Box& b, int scan) {
    int& cur = b.cur;
    int& top = b.top;
    const int H = b.H, N = b.N;
    switch (scan) {
    case SCAN_UP:
        if (cur > top) {
            cur--;
        } else if (cur > 0) {
            top--;
            cur--;
            Rows(b);
        }
        break;
    case SCAN_DOWN:
        if (cur < top + H - 1 && cur < N - 1) {
            cur++;
        } else if (cur < N - 1) {
            top++;
            cur++;
            Rows(b);
        }
        break;
    case SCAN_PGUP:
        if (cur > top) {
            cur = top;
        } else {
            // Both go to the first row of the previous page, stopping at entry 0.
            top = cur = top - H < 0 ? 0 : top - H;
            Rows(b);
        }
        break;
    case SCAN_PGDN:
        if (top + H > N) {
            cur = N - 1;
        } else if (cur < top + H - 1) {
            // The first press goes to the bottom visible row; pages turn from there.
            cur = top + H - 1;
        } else if (top + 2 * H < N) {
            // With N 20 and H 5, top 0 and cur 4 become 5 and 9. From top 10 the sum is 20, not
            // below N, so the last page is set directly: top 15, cur 19.
            top += H;
            cur += H;
            Rows(b);
        } else {
            top = N - H;
            cur = N - 1;
            Rows(b);
        }
        break;
    case SCAN_ALT_S:
        if (b.it.type == MARK_LIST) SetMarks(b, 1);
        break;
    case SCAN_ALT_C:
        if (b.it.type == MARK_LIST) SetMarks(b, 0);
        break;
    case SCAN_F1: b.result = 2; break;
    default: break;
    }
}

void FlipMark(Box& b) {
    char& mark = b.it.list[b.cur][MARK_BYTE];
    mark = mark ? 0 : 1;
    TextBackground(b.s, BLACK);
    GotoXY(b.s, b.X - 1, b.Y + b.cur - b.top);
    PutCh(b.s, LeftBorder(MARK_LIST, b.it, b.cur));
    // The highlight steps on to the next entry so that several can be marked in a row, but it
    // stops at the bottom visible row and does not scroll.
    if (b.cur < b.top + b.H - 1 && b.cur < b.N - 1) {
        Row(b, BLACK);
        b.cur++;
        Row(b, b.m.hilite);
    }
}

// The visible rows of a table list go through the attached menu as numbers:
// item s of it edits entry top + s.
void EditTable(Box& b) {
    menu& sub = *b.it.sub;
    int rows = b.H < sub.count ? b.H : sub.count;
    if (rows > MENU_ITEMS) rows = MENU_ITEMS;
    for (int r = 0; r < rows; r++) {
        std::string_view entry = EntryText(b.it, b.top + r);
        mitem& row = sub.items[r];
        CopyField(row.label, MENU_TEXT, entry.substr(0, TABLE_NAME));
        row.value = entry.size() > size_t(TABLE_NAME) ? DecimalPrefix(entry.substr(TABLE_NAME)) : 0;
        CopyField(row.text, MENU_TEXT, std::to_string(row.value));
    }
    OpenMenu(b.s, sub);
    // The result is not looked at: Esc, Tab and F1 alike lead to the write-back below.
    WalkMenu(b.s, b.keys, sub);
    CloseMenu(b.s, sub);
    for (int r = 0; r < rows; r++) {
        ListSlot& slot = b.it.list[b.top + r];
        std::string entry(EntryText(b.it, b.top + r).substr(0, TABLE_NAME));
        entry += std::to_string(sub.items[r].value);
        // A number too long for the slot would cut the entry: keep the old one.
        if (entry.size() < size_t(LIST_SLOT)) CopyField(slot, LIST_SLOT, entry);
    }
    // The attached menu set its own colours, and the list rows are drawn in whatever text colour
    // is current.
    TextColor(b.s, b.m.color);
    Rows(b);
}

// Only the last branch sets result, so marking and table editing keep the box open. A table list
// without an attached menu is chosen from like a choice list.
void ListEnter(Box& b) {
    if (b.it.type == MARK_LIST) {
        FlipMark(b);
    } else if (b.it.type == TABLE_LIST && b.it.sub) {
        EditTable(b);
    } else {
        b.it.value = b.cur;
        CopyField(b.it.text, MENU_TEXT, EntryText(b.it, b.cur));
        b.result = 1;
    }
}

void Search(Box& b, char c) {
    const size_t n = b.prefix.size();
    int found = -1;
    for (int j = 0; j < b.N && found < 0; j++) {
        std::string_view e = EntryText(b.it, j);
        // With prefix "ab" and c typed, the first entry starting with "abc" matches. The scan
        // starts at entry 0, and a character that matches nothing leaves prefix and position
        // alone.
        if (e.size() > n && e[n] == c && e.substr(0, n) == b.prefix) found = j;
    }
    if (found < 0) return;
    b.cur = found;
    if (n < size_t(b.W)) {
        b.prefix.push_back(c);
        ListSearchShown(b.s, b.X, b.Y, b.W, b.H, b.prefix);
    }
    b.top = TopFor(b, b.cur);
    // Redrawing the rows on black also removes the old highlight, so cur could change above
    // without a Row call.
    Rows(b);
    Row(b, BLUE);
}

}  // namespace

int ListBox(Screen& s, KeyInput& keys, menu& m, int i) {
    mitem& it = m.items[i];
    if (!it.list || it.lcount < 1) return 2;  // the box needs an entry to show
    const int N = it.lcount;
    const int H = it.lrows < 1 ? 1 : it.lrows > N ? N : it.lrows;
    // The values follow the field order of Box. X and Y are the item's value field, so the frame
    // lies one cell outside it.
    Box b{s, keys, m, it, m.x + it.dx + it.vcol, m.y + it.dy, it.vlen, H, N, 0, 0, {}, 0};
    b.cur = int16_t(it.value);
    if (b.cur < 0 || b.cur >= N) b.cur = 0;  // a value the caller left outside the list
    b.top = TopFor(b, b.cur);

    const int left = b.X - 1, top = b.Y - 1, right = b.X + b.W, bottom = b.Y + b.H;
    std::vector<Cell> save;
    try {
        save = SaveRect(s, left, top, right, bottom);
    } catch (const std::bad_alloc&) {
        throw AbnormalEnd("Allokacios hiba: MENU:buffer\n");
    }
    TextColor(s, m.color);
    TextBackground(s, BLACK);
    ClearRect(s, left, top, right, bottom);
    ListFrame(s, it, b.X, b.Y, b.W, b.H, b.top);
    Row(b, m.hilite);

    while (b.result == 0) {
        int key = keys.GetKey();
        if (key == 0) {
            // A key of 0 announces an extended key, whose scan code is the next read; the two
            // reads must stay together.
            int scan = keys.GetKey();
            Row(b, BLACK);
            ListScanKey(b, scan);
            // Moving with an extended key ends the search, and the next typed character starts a
            // new prefix.
            b.prefix.clear();
            ListSearchShown(s, b.X, b.Y, b.W, b.H, b.prefix);
            Row(b, m.hilite);
        } else if (key == KEY_ENTER_CODE) {
            ListEnter(b);
        } else if (key == KEY_ESC_CODE) {
            b.result = 2;
        } else if (key >= 32 && key <= 170) {
            Search(b, char(key));
        }
    }
    Row(b, BLACK);
    RestoreRect(s, left, top, right, bottom, save);
    return b.result;
}

}  // namespace vexmoor
