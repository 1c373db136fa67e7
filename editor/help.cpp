/*
 * Builds the editor's help from tables of keys and shows it as a box, page by page, or returns the
 * key tables as plain text. For the box, HelpPages turns the tables and the loaded terrain and
 * structure names into sections, Pages spreads these over pages of fixed height, and DrawPage
 * paints one at a time while ShowHelpBox waits for keys. KeyHelp uses the same key tables and the
 * same column layout but leaves out the parts that depend on the loaded names.
 */
#include "help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "screen.h"
#include "textfile.h"

namespace vexmoor {

namespace {

struct KeyLine {
    std::string_view keys, meaning;
};

// With its heading this table makes 21 lines, exactly PAGE_LINES; one more entry would push its
// last line onto the next page.
constexpr KeyLine MAP_KEYS[] = {
    {"Arrows", "move the cursor in the window"},
    {"Home End PgUp PgDn", "cursor to the window's edge"},
    {"Ctrl-arrows", "scroll the map (8 2 4 6 too)"},
    {"Terrain keys", "set an unexplored square's terrain"},
    {"Terrain 0's key", "make the square unexplored again"},
    {"Enter", "edit the square in the square menu"},
    {"Alt-C", "clear the square"},
    {"Alt-G", "go to a position"},
    {"Alt-K", "next coordinate system"},
    {"Alt-F   Alt-N", "find, find the next match"},
    {"Alt-U   Alt-Y", "undo, redo a step (a whole block)"},
    {"Alt-B   Alt-V", "mark a block, paste the copied one"},
    {"Alt-L", "flood fill from the square"},
    {"Mouse", "click: the cursor; drag: a block"},
    {"Alt-J", "go to the next conflict of a merge"},
    {"Alt-A   Alt-D", "resolve it: keep ours, take theirs"},
    {"Alt-P   Alt-R", "print the map, the reference sheet"},
    {"Alt-H", "this help"},
    {"Ctrl-Z", "suspend (fg to come back)"},
    {"F1", "save and leave"},
};

// These headings are named because the box and KeyHelp both print them.
constexpr char BLOCK_HEADING[] = "On a marked block (Alt-B)";
constexpr char PASTE_HEADING[] = "On a paste (Alt-V)";

constexpr KeyLine BLOCK_KEYS[] = {
    {"Cursor keys, Alt-G", "stretch it from its corner"},
    {"Terrain keys", "fill it with that terrain"},
    {"Alt-S", "fill it with a structure, asked for"},
    {"Alt-O   Alt-Q", "set, clear the scouted mark"},
    {"Alt-I", "empty its items"},
    {"Alt-W   Alt-X", "copy it, cut it (for Alt-V)"},
    {"Alt-E", "replace a terrain, structure, item"},
    {"Esc", "let it go"},
};

constexpr KeyLine PASTE_KEYS[] = {
    {"Cursor keys, Alt-G", "move it"},
    {"Enter   Esc", "place it, drop it"},
    {"Alt-M", "merge as mergeblk does, or replace"},
    {"Alt-T S O I", "terrain, structure, scouted, items"},
};

constexpr KeyLine MENU_KEYS[] = {
    {"Enter", "next field"},
    {"F1", "done"},
    {"Esc or Tab", "leave, keeping what was typed"},
};

constexpr KeyLine FIND_KEYS[] = {
    {"Enter or F1", "search"},
    {"Esc or Tab", "close it, nothing searched"},
};

// Text starts one column inside the frame and ends one before it, which leaves 54 characters a
// line; DrawPage cuts what is longer.
constexpr int WIDTH = 56;       // interior
constexpr int PAGE_LINES = 21;  // and a last line that says what a key does
constexpr int BOX_LINES = PAGE_LINES + 1;
constexpr int LEFT = (SCREEN_WIDTH - WIDTH) / 2, TOP = (SCREEN_HEIGHT - BOX_LINES) / 2;
constexpr uint8_t TL = 201, TR = 187, BL = 200, BR = 188, HLINE = 205, VLINE = 186;

struct Line {
    std::string text;
    bool heading = false;
};
using Section = std::vector<Line>;

// The keys are padded to `column`, with at least one blank after them. The default of 19 suits the
// longest entries, such as "Home End PgUp PgDn" with 18 characters, and leaves 35 for the meaning
// before the box cuts it.
std::string KeyText(const KeyLine& k, size_t column = 19) {
    std::string s(k.keys);
    s.resize(std::max(s.size() + 1, column), ' ');
    return s.append(k.meaning);
}

// The first few abbreviations of a table, as examples: "Be Me Hi".
template <size_t N>
std::string Examples(const char (*names)[N], int count) {
    // Entry 0 is passed over, and blank names among entries 1 to 3 are not made up for by later
    // ones. The ", as " goes in front of the first name found, so a table without names adds
    // nothing to the line. strnlen keeps the read inside a name that fills its array.
    std::string out;
    for (int i = 1; i < count && i <= 3; i++) {
        std::string_view name(names[i], strnlen(names[i], N - 1));
        if (AllBlanks(name)) continue;
        out += (out.empty() ? ", as " : " ") + std::string(name);
    }
    return out;
}

// The square menu's fields, top to bottom as the box shows them (the map
// cell's order), with what each takes.
Section SquareFields(const NameTables& names) {
    // The counts are capped at the table sizes, as the loop in Examples trusts the count it is
    // given.
    const std::string terrains = Examples(names.terrain, std::min(names.TERRAIN, TERRAIN_MAX));
    const std::string structures = Examples(names.building, std::min(names.STRUCTURE, STRUCTURE_MAX));
    const std::string fields[][2] = {
        {"Terrain", "two letters of terrain.dat" + terrains},
        {"Structure", "two letters of a structure" + structures},
        {"Scouted", "* for scouted, blank for not"},
        {"First item", "creature number, plant name, *N or !N"},
        {"Second item", "the same; !N is a numbered structure"},
        {"Third item", "the same; *N is a plant known by number"},
    };
    Section s{{"The square menu, top to bottom", true}};
    // The narrower column of 13 makes room for the longer texts here: the third item's has 39
    // characters, 52 with its label, where a column of 19 would make 58 and be cut at 54.
    for (const auto& f : fields) s.push_back({KeyText({f[0], f[1]}, 13)});
    return s;
}

// Taking the array by reference lets N follow each table's length, so a table can grow without a
// count to keep in step.
template <size_t N>
Section KeySection(std::string_view heading, const KeyLine (&keys)[N]) {
    Section s{{std::string(heading), true}};
    for (const KeyLine& k : keys) s.push_back({KeyText(k)});
    return s;
}

// The quick keys as terrain.dat names them, two to a line.
Section QuickKeys(const NameTables& names) {
    Section s{{"Quick terrain keys", true}};
    std::vector<std::string> entries;
    for (int i = 0; i < names.TERRAIN && i < TERRAIN_MAX; i++) {
        const char key = names.terkey[i];
        // A terrain whose key is a blank or a zero byte has no quick key and gets no entry.
        if (key == ' ' || key == '\0') continue;
        char entry[32];
        // An entry is at most 3 + 17 = 20 characters, which fits the buffer and stays short of
        // column 27, where the second of a pair starts; the resize below therefore pads and does
        // not cut. A full pair takes 47 characters of the 54.
        std::snprintf(entry, sizeof entry, "%c  %.17s", key, names.tername[i]);
        entries.push_back(entry);
    }
    for (size_t k = 0; k < entries.size(); k += 2) {
        std::string line = entries[k];
        // With an odd number of entries the last one has a line to itself.
        if (k + 1 < entries.size()) line.resize(27, ' '), line += entries[k + 1];
        s.push_back({line});
    }
    const char reset = names.TERRAIN > 0 ? names.terkey[0] : ' ';
    if (reset != ' ' && reset != '\0')
        s.push_back({std::string("they set unexplored squares; ") + reset + " makes one unexplored"});
    return s;
}

// Whole sections to a page as far as they fit, a blank line between them.
std::vector<Section> Pages(const std::vector<Section>& sections) {
    std::vector<Section> pages(1);
    for (const Section& s : sections) {
        Section& page = pages.back();
        // The blank line before a section counts towards its need unless the page is empty. A page
        // of 18 lines and a section of 5 need 18 + 6 = 24, more than 21, so the section opens a
        // new page.
        const size_t need = s.size() + (page.empty() ? 0 : 1);
        // emplace_back can move the pages and leave `page` dangling, so from here on the code goes
        // through pages.back().
        if (!page.empty() && page.size() + need > size_t(PAGE_LINES)) pages.emplace_back();
        for (const Line& l : s) {
            // This splits a section longer than a whole page; the rest goes on at the top of the
            // next page without its heading.
            if (pages.back().size() == size_t(PAGE_LINES)) pages.emplace_back();
            // The address comparison picks out the section's first line, so the blank goes between
            // sections and not at the top of a page.
            if (!pages.back().empty() && &l == &s.front()) pages.back().push_back({});
            pages.back().push_back(l);
        }
    }
    return pages;
}

std::vector<Section> HelpPages(const NameTables& names) {
    return Pages({KeySection("Keys of the map screen", MAP_KEYS), KeySection("In a menu", MENU_KEYS),
                  KeySection("In the find box", FIND_KEYS), KeySection(BLOCK_HEADING, BLOCK_KEYS),
                  KeySection(PASTE_HEADING, PASTE_KEYS), SquareFields(names), QuickKeys(names)});
}

// Draws in the colours set by the caller, on the corners that ShowHelpBox saves and restores; the
// three places that work out right and bottom must agree.
void DrawHelpFrame(Screen& s) {
    const int right = LEFT + WIDTH + 1, bottom = TOP + BOX_LINES + 1;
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

void DrawPage(Screen& s, const Section& page, size_t number, size_t count) {
    const int right = LEFT + WIDTH + 1, bottom = TOP + BOX_LINES + 1;
    TextColor(s, WHITE);
    TextBackground(s, BLACK);
    // Cleared for each page, or a short page would leave lines of the longer one before it
    // standing.
    ClearRect(s, LEFT, TOP, right, bottom);
    DrawHelpFrame(s);
    for (size_t k = 0; k < page.size(); k++) {
        GotoXY(s, LEFT + 2, TOP + 1 + int(k));
        TextColor(s, page[k].heading ? YELLOW : LIGHTGRAY);
        PutStr(s, std::string_view(page[k].text).substr(0, WIDTH - 2));
    }
    const std::string last = number + 1 < count ? "Any key shows the next page" : "Any key closes this help";
    const std::string of = count > 1 ? " (" + std::to_string(number + 1) + " of " + std::to_string(count) + ")" : "";
    // The row under the 21 text lines, still inside the frame, so a full page does not run into
    // it.
    GotoXY(s, LEFT + 2, TOP + BOX_LINES);
    TextColor(s, YELLOW);
    PutStr(s, last + of);
}

}  // namespace

void ShowHelpBox(EditorState& st) {
    Screen& s = st.screen;
    const int right = LEFT + WIDTH + 1, bottom = TOP + BOX_LINES + 1;
    // Saved before the first page is drawn and put back after the last, so the pages in between
    // may overwrite each other freely.
    const std::vector<Cell> under = SaveRect(s, LEFT, TOP, right, bottom);
    const std::vector<Section> pages = HelpPages(st.names);
    for (size_t p = 0; p < pages.size(); p++) {
        DrawPage(s, pages[p], p, pages.size());
        // The second read takes the scan code; left waiting, it would count as the next key and
        // skip a page.
        if (st.keys->GetKey() == 0) st.keys->GetKey();  // an extended key is two
    }
    RestoreRect(s, LEFT, TOP, right, bottom, under);
    // The pages leave the text colour at yellow, so it is set back for whatever is written next.
    TextColor(s, LIGHTGRAY);
}

std::string KeyHelp() {
    std::string out;
    // Generic in `keys` because each table is an array of its own length. Nothing is cut to the
    // box's width here.
    auto add = [&](std::string_view heading, auto& keys) {
        out.append(heading).append(":\n");
        for (const KeyLine& k : keys) out.append("  ").append(KeyText(k)).append("\n");
    };
    add("Keys of the map screen", MAP_KEYS);
    add("In a menu", MENU_KEYS);
    add("In the find box", FIND_KEYS);
    add(BLOCK_HEADING, BLOCK_KEYS);
    add(PASTE_HEADING, PASTE_KEYS);
    return out;
}

}  // namespace vexmoor
