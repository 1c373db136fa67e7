// Walking a menu with the keyboard: moving between items, typing values,
// opening list boxes and attached menus, moving row groups.
#include <cstring>

#include "menu.h"
#include "number.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Lets the user move through an open menu and edit its values. WalkMenu owns the loop: it reads a
// key, sends it to the handler for extended keys, Enter, Backspace or typing, and stops when
// result is set. The handlers share a Walk, which holds the current item, the bounds of the
// enabled items and the typing state. Enter can start a list box or, by calling WalkMenu again, an
// attached menu with a Walk of its own. Number texts become values when an item is left.
int NoHook() { return 0; }

struct Walk {
    Screen& s;
    KeyInput& keys;
    menu& m;
    int current = 0;
    int typing = 0;
    int typed = 0;  // length of the current text while typing
    int result = 0;
    int first = 0, last = 0, rightmost = 0;
};

bool Enabled(const menu& m, int i) { return m.enabled[i] != 0; }
bool IsList(const mitem& it) { return it.type == CHOICE_LIST || it.type == MARK_LIST || it.type == TABLE_LIST; }

// While a number is being typed its text and value may differ; this brings them together again, so
// it has to run before the cursor leaves the item.
void SettleItem(mitem& it) {
    if (it.type != NUMBER_ITEM) return;
    it.value = DecimalPrefix(FieldText(it.text));
    CopyField(it.text, MENU_TEXT, std::to_string(it.value));
}

int TextLength(const menu& m, int i) { return int(FieldText(m.items[i].text).size()); }

// Worked out once, at the start of a walk. rightmost is the enabled item with the largest dx, and
// the later one on a tie.
void Bounds(Walk& w) {
    const menu& m = w.m;
    const int n = m.count;
    w.first = 0;
    while (w.first < n - 1 && !Enabled(m, w.first)) w.first++;
    w.last = n - 1;
    while (w.last > 0 && !Enabled(m, w.last)) w.last--;
    w.rightmost = w.first;
    bool found = false;
    for (int i = w.first; i <= w.last; i++)
        if (Enabled(m, i) && (!found || m.items[i].dx >= m.items[w.rightmost].dx)) {
            w.rightmost = i;
            found = true;
        }
}

// Row groups that are not whole groups inside the menu are taken as no row
// groups at all, so that no key copies to or from outside the items.
bool InRowGroups(const menu& m, int i) {
    // The size is tested first, which keeps the remainder below from dividing by zero.
    const bool sound = m.grpsize > 0 && m.grpfirst >= 0 && m.grpfirst < m.grpend && m.grpend <= m.count &&
                       (m.grpend - m.grpfirst) % m.grpsize == 0;
    return sound && m.grpfirst <= i && i < m.grpend;
}

// Moves texts and values between groups while labels and positions stay put, so the contents shift
// and the layout does not.
void RowGroupKey(Walk& w, int scan) {
    menu& m = w.m;
    if (!InRowGroups(m, w.current)) return;
    const int g = m.grpsize;
    // Start of the group the cursor is in: with grpfirst 2, size 2 and item 5, 3 / 2 * 2 is 2,
    // which gives 4.
    const int u = m.grpfirst + (w.current - m.grpfirst) / g * g;
    if (scan == SCAN_DEL) {
        // Deleting pulls later groups down. With u 4 and grpend 10, items 6 and 7 go to 4 and 5,
        // then 8 and 9 to 6 and 7, and the last group is reset.
        for (int v = u; v < m.grpend - g; v += g)
            for (int k = 0; k < g; k++) CopyItem(m, v + k + g, v + k);
        for (int k = 0; k < g; k++) ResetItem(m, m.grpend - g + k);
    } else {
        // Runs from the end so that a group is copied on before it is overwritten; what the last
        // group held is lost. Ins then resets the group at u, while Alt-C leaves it as a duplicate
        // of the next.
        for (int v = m.grpend - g; v > u; v -= g)
            for (int k = 0; k < g; k++) CopyItem(m, v + k - g, v + k);
        if (scan == SCAN_INS)
            for (int k = 0; k < g; k++) ResetItem(m, u + k);
    }
    for (int i = 0; i < m.count; i++) DrawItem(w.s, m, i, false);
}

// Up and Home (step -1), Down and End (step +1): on to the nearest item of
// another line; `column` also passes over items of other columns.
void LineKey(Walk& w, int step, bool column) {
    const menu& m = w.m;
    // Refers to the item where the move began, and does not follow the cursor as it changes below.
    const mitem& start = m.items[w.current];
    auto passes = [&](int i) {
        return m.items[i].dy == start.dy || !Enabled(m, i) || (column && m.items[i].dx != start.dx);
    };
    int& c = w.current;
    if (step < 0) {
        if (c == 0) return;
        while (c > w.first && passes(c)) c--;
    } else {
        if (c >= m.count - 1) return;
        while (c < w.last && passes(c)) c++;
    }
}

void WalkScanKey(Walk& w, int scan) {
    menu& m = w.m;
    int& c = w.current;
    switch (scan) {
    case SCAN_RIGHT: {
        // An item on the same line is preferred; failing that, the cursor goes on to the next
        // enabled item in item order.
        int n = NearestItem(m, +1, c, w.last, w.first);
        if (n >= 0) {
            c = n;
        } else if (c < w.last) {
            c++;
            while (c < w.last && !Enabled(m, c)) c++;
        }
        break;
    }
    case SCAN_LEFT: {
        int n = NearestItem(m, -1, c, w.last, w.first);
        if (n >= 0) {
            c = n;
        } else if (c > w.first) {
            c--;
            while (c > w.first && !Enabled(m, c)) c--;
        }
        break;
    }
    case SCAN_UP: LineKey(w, -1, false); break;
    case SCAN_HOME: LineKey(w, -1, true); break;
    case SCAN_DOWN: LineKey(w, +1, false); break;
    case SCAN_END: LineKey(w, +1, true); break;
    case SCAN_PGUP:
        // Sixteen is more than the 10 items a menu can hold, so this lands on the first enabled
        // item, and Page Down lands on the rightmost.
        c = c - 16 < w.first ? w.first : c - 16;
        while (c > w.first && !Enabled(m, c)) c--;
        break;
    case SCAN_PGDN:
        c = c + 16 > w.rightmost ? w.rightmost : c + 16;
        while (c < w.last && !Enabled(m, c)) c++;
        break;
    case SCAN_INS:
    case SCAN_ALT_C:
    case SCAN_DEL: RowGroupKey(w, scan); break;
    case SCAN_F1: w.result = 1; break;
    default: break;
    }
}

// A submenu item with no attached menu falls through to the last branch and is passed over like a
// plain field; on the menu's last item that branch does nothing.
void WalkEnter(Walk& w) {
    menu& m = w.m;
    mitem& it = m.items[w.current];
    if (IsList(it)) {
        if (!it.list) return;  // nothing to choose from
        ListBox(w.s, w.keys, m, w.current);
        // The list box changes just the mark bytes of a mark list, so the text is rebuilt here.
        // For a choice list it has already stored text and value.
        if (it.type == MARK_LIST) CopyField(it.text, MENU_TEXT, MarkString(it));
        DrawItem(w.s, m, w.current, true);
    } else if (it.type == SUBMENU_ITEM && it.sub) {
        OpenMenu(w.s, *it.sub);
        WalkMenu(w.s, w.keys, *it.sub);
        CloseMenu(w.s, *it.sub);
        // Besides restoring the highlight, this refreshes the count of values set in the attached
        // menu.
        DrawItem(w.s, m, w.current, true);
    } else if (w.current < m.count - 1) {
        SettleItem(it);
        DrawItem(w.s, m, w.current, false);
        w.current++;
        w.typing = 0;
        DrawItem(w.s, m, w.current, true);
        w.typed = TextLength(m, w.current);
    }
}

bool Accepted(const mitem& it, int key) {
    if (it.type == TEXT_ITEM) return key >= 32 && key <= 170;
    if (it.type == NUMBER_ITEM) return key == ' ' || key == '-' || (key >= '0' && key <= '9');
    return false;
}

void WalkTyped(Walk& w, int key) {
    mitem& it = w.m.items[w.current];
    if (!Accepted(it, key)) return;
    if (key != ' ' && !w.typing) {  // the first character replaces the old value
        it.text[0] = '\0';
        w.typed = 0;
        // Wipes the old text and puts the cursor at the start of the field, where the PutCh below
        // expects it.
        DrawItem(w.s, w.m, w.current, true);
    }
    w.typing = 1;
    // With vlen 3 a fourth character is dropped; the second limit keeps the NUL inside the text
    // field.
    if (w.typed < it.vlen && w.typed < MENU_TEXT - 1) {
        PutCh(w.s, uint8_t(key));
        it.text[w.typed++] = char(key);
        it.text[w.typed] = '\0';
    }
}

void Backspace(Walk& w) {
    mitem& it = w.m.items[w.current];
    if ((it.type != TEXT_ITEM && it.type != NUMBER_ITEM) || w.typed <= 0) return;
    it.text[--w.typed] = '\0';
    PutCh(w.s, 8);
    PutCh(w.s, ' ');
    PutCh(w.s, 8);
    // Counts as typing, so the next character is added and does not replace the text: 120,
    // Backspace and 5 give 125.
    w.typing = 1;
}

}  // namespace

int (*menuhook)() = NoHook;

int NearestItem(const menu& m, int direction, int current, int last, int first) {
    const mitem& here = m.items[current];
    // Distances of 100 columns or more are not found. The strict comparisons leave out items in
    // the same column and keep the lower index on a tie.
    int best = 100, found = -1;
    for (int i = first; i <= last; i++) {
        if (!Enabled(m, i) || m.items[i].dy != here.dy) continue;
        const int d = m.items[i].dx - here.dx;
        if (direction < 0 && d < 0 && -d < best) {
            best = -d;
            found = i;
        } else if (direction > 0 && d > 0 && d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

void ResetItem(menu& m, int i) {
    std::memcpy(m.items[i].text, m.items[i].deftext, MENU_TEXT);
    m.items[i].value = m.items[i].defvalue;
}

// Text and value travel together so that they still agree; the defaults of the target stay its
// own.
void CopyItem(menu& m, int from, int to) {
    std::memcpy(m.items[to].text, m.items[from].text, MENU_TEXT);
    m.items[to].value = m.items[from].value;
}

int WalkMenu(Screen& s, KeyInput& keys, menu& m) {
    Walk w{s, keys, m};
    Bounds(w);
    DrawItem(s, m, w.current, true);
    w.typed = TextLength(m, w.current);
    while (w.result == 0) {
        int key = keys.GetKey();
        // Stays -1 for ordinary keys, which sends them past the extended key branch.
        int scan = -1;
        if (key == 0) scan = keys.GetKey();
        else if (key == ' ' && InRowGroups(m, w.current)) scan = SCAN_RIGHT;  // a blank steps along a row

        if (scan >= 0) {
            // The item is settled and drawn plain before the cursor moves, because afterwards
            // current names another item.
            SettleItem(m.items[w.current]);
            DrawItem(s, m, w.current, false);
            WalkScanKey(w, scan);
            w.typing = 0;
            if (menuhook() == 1) w.current = 0;
            DrawItem(s, m, w.current, true);
            // WalkTyped uses this as the index for the next character, so it must match the text
            // of the new current item.
            w.typed = TextLength(m, w.current);
        } else if (key == KEY_TAB_CODE || key == KEY_ESC_CODE) {
            w.result = 2;
        } else if (key == KEY_BACKSPACE_CODE) {
            Backspace(w);
        } else if (key == KEY_ENTER_CODE) {
            WalkEnter(w);
        } else {
            WalkTyped(w, key);
        }
    }
    // Runs for Esc and Tab as well as F1: what was typed is kept and not rolled back.
    SettleItem(m.items[w.current]);
    DrawItem(s, m, w.current, false);
    m.lastitem = int16_t(w.current);
    return w.result;
}

}  // namespace vexmoor
