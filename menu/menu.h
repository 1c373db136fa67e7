// The pop-up menu engine: menu records read from the menu definition file,
// drawn over the text screen, walked with the keyboard, with list boxes for
// list items. It knows nothing of what the menus are used for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"
#include "screen.h"
#include "textfile.h"

namespace vexmoor {

constexpr int MENU_ITEMS = 10;
constexpr int MENU_TEXT = 20;   // label, text and deftext fields: 19 characters and NUL
constexpr int LIST_SLOT = 20;   // one list entry
constexpr int MARK_BYTE = 19;   // where a mark list keeps an entry's mark
constexpr int TABLE_NAME = 15;  // a table list entry: name, then its number from here

enum ItemType : int16_t {
    TEXT_ITEM = 0,
    NUMBER_ITEM = 1,
    CHOICE_LIST = 2,
    SUBMENU_ITEM = 3,
    MARK_LIST = 4,
    TABLE_LIST = 5,
};

using ListSlot = char[LIST_SLOT];

struct menu;

struct mitem {
    char label[MENU_TEXT] = {};
    int16_t type = 0;
    int16_t dx = 0, dy = 0;  // label position within the box
    int16_t vcol = 0;        // value field, from the label's column
    int16_t vlen = 0;        // value field width, most characters typed
    char text[MENU_TEXT] = {};
    char deftext[MENU_TEXT] = {};
    int32_t value = 0;
    int32_t defvalue = 0;
    int16_t lcount = 0;        // list items: entries
    int16_t lrows = 0;         // list items: rows visible in the list box
    ListSlot* list = nullptr;  // lcount slots owned by the caller, or none
    menu* sub = nullptr;       // attached menu, set only by the caller
};

struct menu {
    int16_t count = 0;
    int16_t framed = 0;
    int16_t width = 0, height = 0;  // interior of the box
    mitem items[MENU_ITEMS];
    uint8_t enabled[MENU_ITEMS] = {};
    int16_t lastitem = 0;
    int16_t x = 0, y = 0;                           // interior's top-left cell, 1-based
    int16_t color = 0;                              // labels, values, frame
    int16_t hilite = 0;                             // background of the highlight
    int16_t grpsize = 0, grpfirst = 0, grpend = 0;  // row groups
    std::vector<Cell> save;                         // screen under a framed box while open
};

// Room the caller gives for the entries of list item i; empty when slots is null.
struct ListRoom {
    ListSlot* slots = nullptr;
    int room = 0;  // number of slots
};

// --- Loading ---

// How a menu load ended: a faulty definition (one line naming the menu and
// the fault, or "too many items"; the editor ends with status 1), or one of
// the two faults of list storage that the engine treats as an abnormal end.
enum class MenuLoad { loaded, faulty, abnormal };

// Reads the next menu definition from `f` into `m`, list entries into
// plist[i] for list item i. Anything but `loaded` comes with the message in
// *error, as the editor prints it on standard output; `m` is then partly
// filled.
MenuLoad LoadMenu(FILE* f, menu& m, const ListRoom plist[MENU_ITEMS], std::string* error);

// A mark list's value text: one "0" or "1" per entry, at most 19.
std::string MarkString(const mitem& it);

// --- Display ---

void OpenMenu(Screen& s, menu& m);
void CloseMenu(Screen& s, menu& m);
// Leaves the cursor just after the value text, where typing continues.
void DrawItem(Screen& s, const menu& m, int i, bool highlighted);

// List box rows: entry `index` on its line, and all H visible rows.
void ListRow(Screen& s, int X, int Y, int background, int index, int top, const mitem& it);
void ListRows(Screen& s, int type, int X, int Y, int W, int H, const mitem& it, int top);

// --- Interaction ---

// 1 after F1, 2 after Esc or Tab; lastitem then holds the item left.
int WalkMenu(Screen& s, KeyInput& keys, menu& m);
// The nearest enabled item on the current item's line, -1 for none.
int NearestItem(const menu& m, int direction, int current, int last, int first);
void ResetItem(menu& m, int i);
void CopyItem(menu& m, int from, int to);

// Consulted after each extended key of a walk; 1 sends the cursor to item 0.
extern int (*menuhook)();

// Runs the list box of list item i of the open menu: 1 when an entry was
// chosen, 2 when left with Esc or F1.
int ListBox(Screen& s, KeyInput& keys, menu& m, int i);

// --- Shared by the parts of the engine ---

// The list box frame with its first rows from entry `top`, and the search
// prefix between the brackets of its bottom border (the plain border when empty).
void ListFrame(Screen& s, const mitem& it, int X, int Y, int W, int H, int top);
void ListSearchShown(Screen& s, int X, int Y, int W, int H, std::string_view prefix);
// "*" for a marked entry of a mark list, the frame side otherwise.
uint8_t LeftBorder(int type, const mitem& it, int e);

// A menu text field as a string.
inline std::string_view FieldText(const char* field) { return FieldText(field, MENU_TEXT); }

// Entry j of a list item; a mark list's text stops before its mark byte.
inline std::string_view EntryText(const mitem& it, int j) {
    return FieldText(it.list[j], it.type == MARK_LIST ? MARK_BYTE : LIST_SLOT);
}

}  // namespace vexmoor
