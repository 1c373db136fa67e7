/*
 * Marks blocks on the editor's map with keys or mouse, and fills, copies, cuts, replaces and
 * pastes them. MarksKey() is offered a key, passes it on by the mode in st.marks, and tells
 * whether it was used up. An edit becomes a BlockOp, which RunOp() runs over the database and the
 * window together and then shows in the window. ShowMarks() draws the block or a preview of the
 * paste from the same state. The marks are dropped with LetGo(), so whatever an operation needs
 * from them has to be taken or used before that.
 */
#include "blocks.h"

#include <cstring>
#include <string>

#include "find.h"
#include "mapview.h"
#include "overview.h"
#include "pastebuffer.h"
#include "session.h"
#include "squaremenu.h"

namespace vexmoor {

namespace {

// A square takes 6 columns and 4 lines of the screen; Mouse() divides by the same numbers.
constexpr int MAP_LINES = 4 * SCREEN_ROWS_SQ, MAP_COLS = 6 * SCREEN_COLS_SQ;

// The cursor is kept relative to the window, while blocks and pastes use map coordinates: with the
// window at column 40 and curx 3, this is 43.
int CursorX(const EditorState& st) { return st.win.orgx + st.curx; }
int CursorY(const EditorState& st) { return st.win.orgy + st.cury; }

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The keys that move the cursor or the window: they stretch a block and
// carry a paste along.
bool MovesCursor(int key, int scan) {
    // An ordinary key has a code of its own and its scan code doesn't matter. These four digits
    // therefore never act as terrain keys while a block is marked.
    if (key != 0) return key == '8' || key == '2' || key == '4' || key == '6';
    switch (scan) {
    case SCAN_HOME:
    case SCAN_UP:
    case SCAN_PGUP:
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_END:
    case SCAN_DOWN:
    case SCAN_PGDN:
    case SCAN_CTRL_LEFT:
    case SCAN_CTRL_RIGHT:
    case SCAN_CTRL_UP:
    case SCAN_CTRL_DOWN:
    case SCAN_ALT_G:
    case SCAN_ALT_K: return true;
    }
    return false;
}

// Ends a block or a paste and empties the buffer. `drawn` is left as it is on purpose: it makes
// ShowMarks() go over the window once more and wipe off the reversed cells.
void LetGo(EditorState& st) {
    st.marks.mode = Marks::Mode::none;
    st.marks.paste = PasteBuffer{};
}

// The paste as it stands, with its corner at the cursor. The result points into st.marks.paste, so
// it must be used before LetGo() empties that. The size stays 0 here; ShowMarks() gets the squares
// covered from OpArea().
BlockOp PasteOp(const EditorState& st) {
    const Marks& m = st.marks;
    return BlockOp{m.merge ? BlockOpKind::merge_paste : BlockOpKind::paste,
                   Area{CursorX(st), CursorY(st), 0, 0},
                   0,
                   0,
                   m.fields,
                   &m.paste};
}

// Runs the operation as one step and makes its changes of the window; line
// 25 says how many squares changed (after `done`), or `nothing`, or what went
// wrong.
void RunOp(EditorState& st, const BlockOp& op, const std::string& done,
           const std::string& nothing = "Nothing changed") {
    if (!HistoryReady(st)) return;
    BlockResult r;
    std::string error;
    if (!RunBlockOp(WindowTarget(st), op, st.history, &r, &error)) {
        ShowAlert(st, error);
        return;
    }
    // The changes come back in map coordinates and SetSquare() wants window ones. They are passed
    // as recorded because RunBlockOp() was already given the history.
    for (const SquareChange& c : r.window)
        SetSquare(st, c.x - st.win.orgx, c.y - st.win.orgy, c.after, Logged::recorded);
    // With 30 squares changed and 12 of them in the window, the other 18 never pass through
    // SetSquare(), so the overview is counted again.
    if (r.changed > int64_t(r.window.size())) RecountOverview(st);  // squares beyond the window
    if (r.changed == 0) {
        ShowNote(st, nothing);
        return;
    }
    // Reads like "Filled 1 square" or "Merged 12 squares; 3 kept their own terrain, structure or
    // items".
    std::string note = done + " " + std::to_string(r.changed) + (r.changed == 1 ? " square" : " squares");
    if (r.conflicts > 0) note += "; " + std::to_string(r.conflicts) + " kept their own terrain, structure or items";
    ShowNote(st, note);
}

// A question in a box of one text field; false when left with Esc or Tab.
bool Ask(EditorState& st, std::string_view label, std::string* answer) {
    menu& m = st.askmenu;
    MakeTextBox(m, st.gotomenu, label);
    OpenMenu(st.screen, m);
    EnterFinishes keys(*st.keys);
    const int way_out = WalkMenu(st.screen, keys, m);
    CloseMenu(st.screen, m);
    // Only 1 counts as an answer. The menu is closed before this test, so it is gone whichever way
    // it was left, and *answer is untouched on false.
    if (way_out != 1) return false;
    std::string text(FieldText(m.items[0].text, sizeof m.items[0].text));
    // Blanks around the answer are cut off: "  Fo Wa " gives "Fo Wa", and nothing but blanks gives
    // an empty answer.
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    *answer = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    return true;
}

// N comes from the type of the array, so the length handed on can't differ from the field's real
// one.
template <size_t N>
std::string_view TableName(const char (&field)[N]) {
    return FieldText(field, N);
}

// The code of the abbreviation `name` in a table of `count` (the last that
// matches), -1 for none; from 1, or from 0 when `from_none`.
template <size_t N>
int CodeOf(const char (*table)[N], int count, int most, std::string_view name, bool from_none) {
    // The loop stops at the smaller of `count` and `most`, which keeps it inside the table. It
    // doesn't stop at a match, so a later duplicate wins.
    int code = -1;
    for (int k = from_none ? 0 : 1; k < count && k < most; k++)
        if (TableName(table[k]) == name) code = k;
    return code;
}

void FillStructure(EditorState& st, const Area& block) {
    std::string name;
    if (!Ask(st, "Structure:", &name)) return;
    const NameTables& n = st.names;
    // An empty answer means code 0, without a look at the table; -1 is left for a name the table
    // doesn't have.
    const int code = name.empty() ? 0 : CodeOf(n.building, n.STRUCTURE, STRUCTURE_MAX, name, false);
    if (code < 0) {
        ShowAlert(st, "No structure '" + name + "': nothing filled");
        return;
    }
    RunOp(st, BlockOp{BlockOpKind::fill_structure, block, code}, "Filled");
}

// "A B": a terrain by another, else a structure by another, else an item
// code by another (the square menu's forms: a plant's name, *n, !n, n).
void Replace(EditorState& st, const Area& block) {
    std::string text;
    if (!Ask(st, "Replace X by Y:", &text)) return;
    const size_t blank = text.find(' ');
    // For "Fo  Wa" `blank` is 2 and `second` is 4, so several blanks between the words do no harm.
    // One word leaves `second` at npos, and a blank after the second word means a third; both are
    // refused.
    const size_t second = blank == std::string::npos ? blank : text.find_first_not_of(' ', blank);
    if (second == std::string::npos || text.find(' ', second) != std::string::npos) {
        ShowAlert(st, "Type what to replace and what by, such as 'Fo Wa': nothing replaced");
        return;
    }
    const std::string a = text.substr(0, blank), b = text.substr(second);
    const NameTables& n = st.names;
    BlockOp op{BlockOpKind::replace_terrain, block};
    // Both words must come from the same table. If either is missing among the terrains, both are
    // looked up again as structures, and then as items, so a pair known as terrains is never taken
    // for structures.
    op.code = CodeOf(n.terrain, n.TERRAIN, TERRAIN_MAX, a, true);
    op.by = CodeOf(n.terrain, n.TERRAIN, TERRAIN_MAX, b, true);
    if (op.code < 0 || op.by < 0) {
        op.kind = BlockOpKind::replace_structure;
        op.code = CodeOf(n.building, n.STRUCTURE, STRUCTURE_MAX, a, false);
        op.by = CodeOf(n.building, n.STRUCTURE, STRUCTURE_MAX, b, false);
    }
    if (op.code < 0 || op.by < 0) {
        op.kind = BlockOpKind::replace_item;
        op.code = TextToItem(a, n);
        op.by = TextToItem(b, n);
    }
    RunOp(st, op, "Replaced in");
}

void Copy(EditorState& st, const Area& block, bool cut) {
    PasteBuffer b;
    std::string error;
    // The copy is saved before a cut clears anything, so a failure here leaves the map as it was.
    if (!CopyFromMap(WindowTarget(st), block, &b, &error) || !SavePasteBuffer(b, &error)) {
        ShowAlert(st, error);
        return;
    }
    const std::string copied = "Copied " + SizeText(b.width, b.height) + " squares";
    // Clearing a block that is empty already changes nothing, so the second text says that the
    // copy was made all the same.
    if (cut)
        RunOp(st, BlockOp{BlockOpKind::clear, block}, "Cut " + SizeText(b.width, b.height) + ":",
              copied + ", all empty already: Alt-V pastes them");
    else ShowNote(st, copied + ": Alt-V pastes them");
}

void StartPaste(EditorState& st) {
    Marks& m = st.marks;
    std::string error;
    // Loads straight into the marks, but the mode changes only further down: a failed load or an
    // empty buffer starts no paste.
    if (!LoadPasteBuffer(&m.paste, &error)) {
        ShowAlert(st, error);
        return;
    }
    if (m.paste.width == 0) {
        ShowNote(st, "Nothing copied yet: Alt-B marks a block, Alt-W copies it");
        return;
    }
    m.mode = Marks::Mode::paste;
    // Each paste begins as a replace of all fields; what was switched during the last one is not
    // kept.
    m.merge = false;
    m.fields = ALL_FIELDS;
}

// Alt-L: the connected squares of the cursor square's terrain take the
// terrain whose key comes next.
void Flood(EditorState& st) {
    const int x = CursorX(st), y = CursorY(st);
    ShowNote(st, "Flood fill from " + ShownSquare(st.xy, x, y) + ": the terrain key to fill with, Esc for none");
    const int key = st.keys->GetKey();
    // An extended key arrives as 0 followed by its scan code. The second half is read away here,
    // or it would be taken for the next key.
    if (key == 0) st.keys->GetKey();  // an extended key: none
    ClearAlert(st);
    const int ter = key == 0 ? -1 : TerrainOfKey(key, st.names);
    if (ter >= 0) RunOp(st, BlockOp{BlockOpKind::flood, Area{x, y, 0, 0}, ter}, "Flood filled");
}

// A key while a block is marked. False hands the key back to the caller, which then acts on it in
// its usual way.
bool BlockKey(EditorState& st, int key, int scan) {
    // Not used up, so the key still moves the cursor; the block stretches by itself because it
    // runs from the corner to the cursor.
    if (MovesCursor(key, scan)) return false;
    // Taken before LetGo(), after which MarkedBlock() would give an empty area.
    const Area block = MarkedBlock(st);
    if (key == KEY_ESC_CODE) {
        LetGo(st);
        return true;
    }
    if (scan == SCAN_ALT_B) {  // a corner again, here
        st.marks.corner_x = CursorX(st);
        st.marks.corner_y = CursorY(st);
        return true;
    }
    // From here on the block is over whatever the key is, even for one that means nothing to a
    // block and goes back to the caller.
    LetGo(st);
    if (key != 0) {
        const int ter = TerrainOfKey(key, st.names);
        if (ter < 0) return false;
        RunOp(st, BlockOp{BlockOpKind::fill_terrain, block, ter}, "Filled");
        return true;
    }
    switch (scan) {
    case SCAN_ALT_S: FillStructure(st, block); return true;
    case SCAN_ALT_O: RunOp(st, BlockOp{BlockOpKind::set_scouted, block}, "Marked scouted:"); return true;
    case SCAN_ALT_Q: RunOp(st, BlockOp{BlockOpKind::clear_scouted, block}, "Unmarked:"); return true;
    case SCAN_ALT_I: RunOp(st, BlockOp{BlockOpKind::empty_items, block}, "Emptied of items:"); return true;
    case SCAN_ALT_W: Copy(st, block, false); return true;
    case SCAN_ALT_X: Copy(st, block, true); return true;
    case SCAN_ALT_E: Replace(st, block); return true;
    }
    return false;
}

// A key while a paste is carried along. Cursor keys go back to the caller and leave the paste in
// place; other keys without a meaning here drop it first.
bool PasteKey(EditorState& st, int key, int scan) {
    if (MovesCursor(key, scan)) return false;
    Marks& m = st.marks;
    // Scan codes are made negative so that one switch can hold both kinds without an extended key
    // being mistaken for an ordinary one.
    switch (key != 0 ? key : -scan) {
    case KEY_ESC_CODE: LetGo(st); return true;
    case KEY_ENTER_CODE:
        // Must run before LetGo(), since the operation points at the buffer that LetGo() empties.
        RunOp(st, PasteOp(st), m.merge ? "Merged" : "Pasted");
        LetGo(st);
        return true;
    case -SCAN_ALT_M: m.merge = !m.merge; return true;
    // The ^= flips one field, so the same key pressed twice puts it back.
    case -SCAN_ALT_T: m.fields ^= TERRAIN_FIELD; return true;
    case -SCAN_ALT_S: m.fields ^= STRUCTURE_FIELD; return true;
    case -SCAN_ALT_O: m.fields ^= SCOUTED_FIELD; return true;
    case -SCAN_ALT_I: m.fields ^= ITEMS_FIELD; return true;
    }
    LetGo(st);
    return false;
}

// A click puts the cursor on a square of the window, or on the square of
// the overview it shows (the window moving there); a drag over the window
// marks a block from where it began. A paste follows the pointer.
void Mouse(EditorState& st) {
    const MouseEvent e = st.keys->LastMouse();
    Marks& m = st.marks;
    // Lines and columns count from 1, so the map takes 1 to MAP_LINES and 1 to MAP_COLS.
    const bool on_map = e.line >= 1 && e.line <= MAP_LINES && e.col >= 1 && e.col <= MAP_COLS;
    if (e.kind == MouseKind::release || !on_map) {
        int x = 0, y = 0;
        if (e.kind == MouseKind::press && OverviewSquare(st.overview, e.col, e.line, &x, &y)) ShowSquareAt(st, x, y);
        // Leaving the map ends a drag: coming back with the button still down marks nothing until
        // the next press.
        m.pressed = false;
        return;
    }
    if (e.kind == MouseKind::press) {
        // A new press drops the old block. A paste is kept, so that it can follow the pointer.
        if (m.mode == Marks::Mode::block) LetGo(st);
        m.pressed = true;
    } else if (!m.pressed) {
        return;  // a drag that began elsewhere
    } else if (m.mode == Marks::Mode::none) {
        // The first movement after the press starts the block. The cursor is still where the press
        // put it, so that square becomes the corner before the cursor moves on below.
        m.mode = Marks::Mode::block;
        m.corner_x = CursorX(st);
        m.corner_y = CursorY(st);
    }
    st.curx = (e.col - 1) / 6;
    st.cury = (e.line - 1) / 4;
}

std::string PasteLine(const EditorState& st) {
    const Marks& m = st.marks;
    std::string fields = "TSOI";
    // Same order as the letters above, since the index links the two: with the scouted field off
    // the text becomes "TS-I".
    const uint8_t order[] = {TERRAIN_FIELD, STRUCTURE_FIELD, SCOUTED_FIELD, ITEMS_FIELD};
    for (int k = 0; k < 4; k++)
        if (!(m.fields & order[k])) fields[size_t(k)] = '-';
    return "Paste " + SizeText(m.paste.width, m.paste.height) + ", " + (m.merge ? "merge " : "replace ") + fields +
           ": Enter place, Esc drop, Alt-M " + (m.merge ? "replace" : "merge") + ", Alt-TSOI fields";
}

}  // namespace

MapTarget WindowTarget(const EditorState& st) {
    MapTarget t;
    t.db = st.win.dbname;
    t.XX = st.win.XX;
    t.YY = st.win.YY;
    t.window = Area{st.win.orgx, st.win.orgy, SCREEN_COLS_SQ, SCREEN_ROWS_SQ};
    // Column by column: the square at i, j lands at i * SCREEN_ROWS_SQ + j, and whoever reads
    // `held` has to count the same way.
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) t.held.push_back(st.win.mapwin[i][j]);
    return t;
}

// Worked out anew at each call from the fixed corner and the present cursor, so nothing has to be
// updated when the cursor moves. Empty outside block mode.
Area MarkedBlock(const EditorState& st) {
    if (st.marks.mode != Marks::Mode::block) return Area{};
    return AreaBetween(st.marks.corner_x, st.marks.corner_y, CursorX(st), CursorY(st));
}

// True when the key was used up here. The mouse and Alt-L come before the modes, so they work in
// each of them; Alt-L drops a block or a paste first.
bool MarksKey(EditorState& st, int key, int scan) {
    Marks& m = st.marks;
    if (key == 0 && scan == SCAN_MOUSE) {
        Mouse(st);
        return true;
    }
    if (key == 0 && scan == SCAN_ALT_L) {
        LetGo(st);
        Flood(st);
        return true;
    }
    switch (m.mode) {
    case Marks::Mode::block: return BlockKey(st, key, scan);
    case Marks::Mode::paste: return PasteKey(st, key, scan);
    case Marks::Mode::none: break;
    }
    // Without marks ordinary keys are left to the caller; only Alt-B and Alt-V start something.
    if (key != 0) return false;
    if (scan == SCAN_ALT_B) {
        m.mode = Marks::Mode::block;
        m.corner_x = CursorX(st);
        m.corner_y = CursorY(st);
        return true;
    }
    if (scan == SCAN_ALT_V) {
        StartPaste(st);
        return true;
    }
    return false;
}

void ShowMarks(EditorState& st) {
    Marks& m = st.marks;
    // Nothing to do when nothing is marked and the last call left nothing on the screen. After
    // LetGo() `drawn` is still set, which brings one more pass to restore the cells.
    if (m.mode == Marks::Mode::none && !m.drawn) return;
    const Area block = MarkedBlock(st);
    const BlockOp paste = PasteOp(st);
    const Area pasted = m.mode == Marks::Mode::paste ? OpArea(paste, st.win.XX, st.win.YY) : Area{};
    for (int i = 0; i < SCREEN_COLS_SQ; i++)
        for (int j = 0; j < SCREEN_ROWS_SQ; j++) {
            const int x = st.win.orgx + i, y = st.win.orgy + j;
            if (InArea(pasted, x, y)) {
                // A preview: the paste is applied to the square's content for showing, and mapwin
                // itself is not changed until Enter.
                ShowSquareOf(st, i, j, ApplyOp(paste, st.win.mapwin[i][j], x, y));
                ReverseCell(st, i, j);
                continue;
            }
            ShowSquare(st, i, j);
            if (InArea(block, x, y)) ReverseCell(st, i, j);
        }
    // Remembered for the next call, which has to clean up if the marks are gone by then.
    m.drawn = m.mode != Marks::Mode::none;
    // An alert on show is not overwritten by the help for the block; the paste's line keeps to the
    // same rule.
    if (m.mode == Marks::Mode::block && !st.alert)
        ShowNote(st, SizeText(block.width, block.height) +
                         " block: terrain key, Alt-S O Q I fill, W copy, X cut, E replace, Esc");
    if (m.mode == Marks::Mode::paste && !st.alert) ShowNote(st, PasteLine(st));
    // Under a paste the cursor's cell shows what the paste leaves there.
    if (m.mode != Marks::Mode::paste) MarkCursor(st, st.curx, st.cury, true);
}

}  // namespace vexmoor
