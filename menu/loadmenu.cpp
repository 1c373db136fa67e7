// Reading menu definitions from the menu file.
#include <cstring>
#include <string>
#include <string_view>

#include "cp437.h"
#include "menu.h"
#include "number.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// Reads one menu definition per LoadMenu call, as words taken in turn from the open file: name,
// item count, box settings, then the items. The order of the reads is the file format, so moving
// one changes what the words after it mean. A Reader carries the file, the menu name and the first
// fault; the helpers return false once a fault is recorded, and the callers pass that straight up.
// Values are checked before they size a copy or index a list.
constexpr size_t NAME_LONGEST = 79;
constexpr size_t TEXT_LONGEST = MENU_TEXT - 1;
// Eighteen characters fill bytes 0 to 17 of a slot, leaving byte 18 for the NUL and byte 19 for
// the mark.
constexpr size_t ENTRY_LONGEST = 18;

// "\0" starts the empty text (the file has no other way to write one);
// otherwise "_" stands for a blank.
std::string UnescapeWord(std::string word) {
    // Whatever follows the two characters is dropped, including blanks added as padding.
    if (word.size() >= 2 && word[0] == '\\' && word[1] == '0') return {};
    for (char& c : word)
        if (c == '_') c = ' ';
    return word;
}

struct Reader {
    FILE* f = nullptr;
    std::string name;  // of the menu, for messages
    MenuLoad fault = MenuLoad::loaded;
    std::string error;
};

// Returns false so that a caller can record the fault and leave in a single return statement.
bool FailLoad(Reader& r, MenuLoad fault, std::string error) {
    r.fault = fault;
    r.error = std::move(error);
    return false;
}

// Faults the loader was never meant to see are rejected like "too many
// items": one line naming the menu and the problem.
bool Reject(Reader& r, const std::string& problem) {
    return FailLoad(r, MenuLoad::faulty, r.name + ": " + problem + "\n");
}

// `what` names the field in messages: a view, so that a literal name stays
// whole in the program (built into a string in place, its pieces among the
// instructions read as misspellings, "item couL").
bool Word(Reader& r, std::string_view what, std::string& w) {
    return ReadWord(r.f, w) || Reject(r, "the file ends before the " + std::string(what));
}

// The word is parsed as an int16_t whatever the target's type, so the 32-bit defvalue has the same
// range as the 16-bit fields. On failure the target keeps its old value.
template <class Int>
bool ReadMenuNumber(Reader& r, std::string_view what, Int* value) {
    std::string w;
    if (!Word(r, what, w)) return false;
    int16_t v = 0;
    if (!DecimalWhole(w, &v))
        return Reject(r, "the " + std::string(what) + " '" + Cp437Line(w) + "' is not a number from -32768 to 32767");
    *value = v;
    return true;
}

std::string ItemName(int i) { return "item " + std::to_string(i); }

bool CheckWidth(Reader& r, const mitem& it, int i, int widest) {
    if (it.vlen < 0 || it.vlen > widest)
        return Reject(
            r, ItemName(i) + " value width " + std::to_string(it.vlen) + " is not from 0 to " + std::to_string(widest));
    return true;
}

bool CheckList(Reader& r, const mitem& it, int i, const ListRoom& room) {
    const std::string at = ItemName(i);
    // Entries are padded to the value width. In a mark list a width of 19 would push the NUL into
    // byte 19, the mark, so 18 is the limit there.
    if (!CheckWidth(r, it, i, it.type == MARK_LIST ? MARK_BYTE - 1 : MENU_TEXT - 1)) return false;
    if (it.lcount < 0) return Reject(r, at + " has a list of " + std::to_string(it.lcount) + " entries");
    // Must come before the entries are read, because LoadList writes one slot per entry.
    if (it.lcount > room.room)
        return Reject(
            r, at + " has " + std::to_string(it.lcount) + " list entries, room for " + std::to_string(room.room));
    if (it.lcount == 0) {
        if (it.lrows != 0 || it.defvalue != 0)
            return Reject(r, at + " has an empty list: it shows no rows and has no default entry");
        return true;
    }
    // From here the list has entries: rows run from 1 to lcount and the default from 0 to lcount -
    // 1, so a list of 5 takes default 4 but not 5.
    if (it.lrows < 1 || it.lrows > it.lcount)
        return Reject(r, at + " shows " + std::to_string(it.lrows) + " rows of a list of " + std::to_string(it.lcount));
    if (it.defvalue < 0 || it.defvalue >= it.lcount)
        return Reject(r, at + " default entry " + std::to_string(it.defvalue) + " is not in its list of " +
                             std::to_string(it.lcount));
    return true;
}

bool LoadList(Reader& r, menu& m, int i, const ListRoom& room) {
    mitem& it = m.items[i];
    const std::string at = ItemName(i);
    if (!ReadMenuNumber(r, at + " list length", &it.lcount) || !ReadMenuNumber(r, at + " list rows", &it.lrows) ||
        !ReadMenuNumber(r, at + " default entry", &it.defvalue))
        return false;
    // Tested before the length is looked at, so even an empty list needs slots from the caller.
    if (!room.slots)
        return FailLoad(r, MenuLoad::abnormal, r.name + ":\nplist[" + std::to_string(i) + "] nincs defini\xa0lva!\n");
    if (!CheckList(r, it, i, room)) return false;
    for (int j = 0; j < it.lcount; j++) {
        std::string entry;
        if (!Word(r, at + " list entry " + std::to_string(j), entry)) return false;
        if (entry.size() > ENTRY_LONGEST)
            return FailLoad(r, MenuLoad::abnormal, "'" + Cp437Line(entry) + "' string t\xa3l hossz\xa3!\n");
        // Padding comes before unescaping, so an entry written as "\0" ends up empty and not as a
        // run of blanks.
        if (entry.size() < size_t(it.vlen)) entry.resize(size_t(it.vlen), ' ');
        std::memset(room.slots[j], 0, LIST_SLOT);  // a mark list's marks start off
        CopyField(room.slots[j], LIST_SLOT, UnescapeWord(entry));
    }
    // A null list marks an empty one; WalkEnter and ListBox test for it before they touch an
    // entry.
    it.list = it.lcount >= 1 ? room.slots : nullptr;
    // EntryText needs the type and the list pointer, so both are set by now. A table list keeps an
    // empty default text.
    if (it.type != TABLE_LIST && it.list) CopyField(it.deftext, MENU_TEXT, EntryText(it, it.defvalue));
    // Replaces the entry text just copied: three fresh entries give "000", and an empty list gets
    // eight zeros since MarkString would return nothing.
    if (it.type == MARK_LIST) CopyField(it.deftext, MENU_TEXT, it.list ? MarkString(it) : "00000000");
    return true;
}

// Label, type, column, line and value width are common to the item types; what follows them in the
// file depends on the type.
bool LoadItem(Reader& r, menu& m, int i, const ListRoom& room) {
    mitem& it = m.items[i];
    // Clears leftovers of an earlier load, the attached menu included, so a caller has to set sub
    // after loading.
    it = mitem{};
    const std::string at = ItemName(i);
    std::string label;
    if (!Word(r, at + " label", label)) return false;
    label = UnescapeWord(label);
    // Measured after unescaping, when "\0" has already shrunk to nothing.
    if (label.size() > TEXT_LONGEST)
        return Reject(r, at + " label '" + Cp437Line(label) + "' is longer than 19 characters");
    CopyField(it.label, MENU_TEXT, label);
    if (!ReadMenuNumber(r, at + " type", &it.type) || !ReadMenuNumber(r, at + " column", &it.dx) ||
        !ReadMenuNumber(r, at + " line", &it.dy) || !ReadMenuNumber(r, at + " value width", &it.vlen))
        return false;
    // A label of 4 characters puts the value at column 5 from the label's start, one blank after
    // it.
    it.vcol = int16_t(label.size() + 1);
    m.enabled[i] = 1;

    switch (it.type) {
    case TEXT_ITEM: {
        std::string def;
        if (!CheckWidth(r, it, i, TEXT_LONGEST) || !Word(r, at + " default text", def)) return false;
        def = UnescapeWord(def);
        if (def.size() > TEXT_LONGEST)
            return Reject(r, at + " default text '" + Cp437Line(def) + "' is longer than 19 characters");
        CopyField(it.deftext, MENU_TEXT, def);
        break;
    }
    case NUMBER_ITEM:
        if (!CheckWidth(r, it, i, TEXT_LONGEST) || !ReadMenuNumber(r, at + " default number", &it.defvalue))
            return false;
        CopyField(it.deftext, MENU_TEXT, std::to_string(it.defvalue));
        break;
    case CHOICE_LIST:
    case MARK_LIST:
    case TABLE_LIST:
        if (!LoadList(r, m, i, room)) return false;
        break;
    case SUBMENU_ITEM:
        CopyField(it.deftext, MENU_TEXT, label);
        // The item's text is its own label, drawn from the label's first column so that the
        // highlight covers it. A 7-character label gets width 8, which places the count of set
        // values after one blank; the width from the file is dropped.
        it.vlen = it.vcol;
        it.vcol = 0;
        break;
    default:  // reads nothing more, shows an empty text
        break;
    }
    // Text and value start from the defaults, the same state ResetItem restores later.
    it.value = it.defvalue;
    std::memcpy(it.text, it.deftext, MENU_TEXT);
    return true;
}

bool LoadHead(Reader& r, menu& m) {
    if (r.name.size() > NAME_LONGEST) return Reject(r, "the menu name is longer than 79 characters");
    int16_t count = 0;
    if (!ReadMenuNumber(r, "item count", &count) || !ReadMenuNumber(r, "frame flag", &m.framed)) return false;
    // The count is checked in a local variable before it reaches the menu, because it bounds the
    // loops over items and plist.
    if (count > MENU_ITEMS) return FailLoad(r, MenuLoad::faulty, r.name + ":\ntul sok menupont!\n");
    if (count < 1) return Reject(r, "the item count " + std::to_string(count) + " is below 1");
    m.count = count;
    // Zero turns row groups off; a caller that wants them has to set the group fields after
    // loading.
    m.grpsize = 0;
    return ReadMenuNumber(r, "width", &m.width) && ReadMenuNumber(r, "height", &m.height) &&
           ReadMenuNumber(r, "column", &m.x) && ReadMenuNumber(r, "line", &m.y) &&
           ReadMenuNumber(r, "colour", &m.color) && ReadMenuNumber(r, "highlight colour", &m.hilite);
}

bool LoadDefinition(Reader& r, menu& m, const ListRoom plist[MENU_ITEMS]) {
    if (!ReadWord(r.f, r.name))
        return FailLoad(r, MenuLoad::faulty, "The menu file ends where a menu definition should begin\n");
    r.name = Cp437Line(r.name);  // it only ever stands in messages, as long as it was
    if (!LoadHead(r, m)) return false;
    for (int i = 0; i < m.count; i++)
        if (!LoadItem(r, m, i, plist[i])) return false;
    return true;
}

}  // namespace

std::string MarkString(const mitem& it) {
    std::string marks;
    if (!it.list) return marks;
    // The limit of 19 lets the result fit a text field with its NUL: marks on, off, on give "101",
    // while 25 entries give 19 digits. WalkEnter calls this again after the list box has changed
    // the marks.
    for (int j = 0; j < it.lcount && j < MARK_BYTE; j++) marks.push_back(it.list[j][MARK_BYTE] ? '1' : '0');
    return marks;
}

MenuLoad LoadMenu(FILE* f, menu& m, const ListRoom plist[MENU_ITEMS], std::string* error) {
    Reader r;
    r.f = f;
    // The file position is left after the last word read, so repeated calls on one file read
    // successive definitions. The error string is written on failure alone.
    if (LoadDefinition(r, m, plist)) return MenuLoad::loaded;
    *error = r.error;
    return r.fault;
}

}  // namespace vexmoor
