#include "help.h"

#include <string_view>

#include "screen.h"

namespace vexmoor {

namespace {

constexpr std::string_view HELP[] = {
    "Keys of the map screen",
    "Arrows             move the cursor in the window",
    "Home End PgUp PgDn cursor to the window's edge",
    "Ctrl-arrows        scroll the map (8 2 4 6 too)",
    "Terrain keys       set the terrain of the square",
    "Enter              edit the square in the square menu",
    "Alt-C              clear the square",
    "Alt-G              go to a position",
    "Alt-K              next coordinate system",
    "Alt-F   Alt-N      find, find the next match",
    "Alt-U   Alt-Y      undo, redo a change of a square",
    "Alt-P   Alt-R      print the map, the reference sheet",
    "Alt-H              this help",
    "Ctrl-Z             suspend (fg to come back)",
    "F1                 save and leave",
    "",
    "In a menu",
    "Enter              next field",
    "F1                 done",
    "Esc or Tab         leave, keeping what was typed",
    "",
    "Any key closes this help",
};
constexpr int HELP_LINES = int(std::size(HELP));
constexpr int WIDTH = 56;  // interior
constexpr int LEFT = (SCREEN_WIDTH - WIDTH) / 2, TOP = (SCREEN_HEIGHT - HELP_LINES) / 2;
constexpr uint8_t TL = 201, TR = 187, BL = 200, BR = 188, HLINE = 205, VLINE = 186;

void Frame(Screen& s) {
    const int right = LEFT + WIDTH + 1, bottom = TOP + HELP_LINES + 1;
    GotoXY(s, LEFT, TOP);
    PutCh(s, TL);
    for (int k = 0; k < WIDTH; k++) PutCh(s, HLINE);
    PutCh(s, TR);
    for (int line = TOP + 1; line < bottom; line++) {
        GotoXY(s, LEFT, line);
        PutCh(s, VLINE);
        GotoXY(s, right, line);
        PutCh(s, VLINE);
    }
    GotoXY(s, LEFT, bottom);
    PutCh(s, BL);
    for (int k = 0; k < WIDTH; k++) PutCh(s, HLINE);
    PutCh(s, BR);
}

}  // namespace

void ShowHelp(EditorState& st) {
    Screen& s = st.screen;
    const int right = LEFT + WIDTH + 1, bottom = TOP + HELP_LINES + 1;
    const std::vector<Cell> under = SaveRect(s, LEFT, TOP, right, bottom);
    TextColor(s, WHITE);
    TextBackground(s, BLACK);
    ClearRect(s, LEFT, TOP, right, bottom);
    Frame(s);
    for (int k = 0; k < HELP_LINES; k++) {
        GotoXY(s, LEFT + 2, TOP + 1 + k);
        TextColor(s, k == 0 || HELP[k] == "In a menu" ? YELLOW : LIGHTGRAY);
        PutStr(s, HELP[k].substr(0, WIDTH - 2));
    }
    if (st.keys->GetKey() == 0) st.keys->GetKey();  // an extended key is two
    RestoreRect(s, LEFT, TOP, right, bottom, under);
    TextColor(s, LIGHTGRAY);
}

}  // namespace vexmoor
