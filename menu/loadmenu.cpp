// Reading menu definitions from the menu file.
#include <cstring>

#include "console.h"
#include "menu.h"
#include "number.h"
#include "textfile.h"

namespace vexmoor {

namespace {

constexpr size_t NAME_LONGEST = 79;
constexpr size_t TEXT_LONGEST = MENU_TEXT - 1;
constexpr size_t ENTRY_LONGEST = 18;

// "\0" starts the empty text (the file has no other way to write one);
// otherwise "_" stands for a blank.
std::string Convert(std::string word) {
    if (word.size() >= 2 && word[0] == '\\' && word[1] == '0') return {};
    for (char& c : word)
        if (c == '_') c = ' ';
    return word;
}

struct Reader {
    FILE* f;
    std::string name;  // of the menu, for messages
};

// Faults the loader was never meant to see end like "too many items": one
// line naming the menu and the problem, exit status 1.
[[noreturn]] void Reject(const Reader& r, const std::string& problem) {
    StdoutWrite(r.name + ": " + problem + "\n");
    EndProgram(1);
}

std::string Word(Reader& r, const std::string& what) {
    std::string w;
    if (!ReadWord(r.f, w)) Reject(r, "the file ends before the " + what);
    return w;
}

int16_t Number(Reader& r, const std::string& what) {
    std::string w = Word(r, what);
    int16_t v = 0;
    if (!DecimalWhole(w, &v))
        Reject(r, "the " + what + " '" + w + "' is not a number from -32768 to 32767");
    return v;
}

std::string ItemName(int i) { return "item " + std::to_string(i); }

void CheckWidth(const Reader& r, const mitem& it, int i, int widest) {
    if (it.vlen < 0 || it.vlen > widest)
        Reject(r, ItemName(i) + " value width " + std::to_string(it.vlen) + " is not from 0 to " +
                      std::to_string(widest));
}

void CheckList(const Reader& r, const mitem& it, int i, const ListRoom& room) {
    const std::string at = ItemName(i);
    CheckWidth(r, it, i, it.type == MARK_LIST ? MARK_BYTE - 1 : MENU_TEXT - 1);
    if (it.lcount < 0) Reject(r, at + " has a list of " + std::to_string(it.lcount) + " entries");
    if (it.lcount > room.room)
        Reject(r, at + " has " + std::to_string(it.lcount) + " list entries, room for " +
                      std::to_string(room.room));
    if (it.lcount == 0) {
        if (it.lrows != 0 || it.defvalue != 0)
            Reject(r, at + " has an empty list: it shows no rows and has no default entry");
        return;
    }
    if (it.lrows < 1 || it.lrows > it.lcount)
        Reject(r, at + " shows " + std::to_string(it.lrows) + " rows of a list of " +
                      std::to_string(it.lcount));
    if (it.defvalue < 0 || it.defvalue >= it.lcount)
        Reject(r, at + " default entry " + std::to_string(it.defvalue) + " is not in its list of " +
                      std::to_string(it.lcount));
}

void LoadList(Reader& r, menu& m, int i, const ListRoom& room) {
    mitem& it = m.items[i];
    const std::string at = ItemName(i);
    it.lcount = Number(r, at + " list length");
    it.lrows = Number(r, at + " list rows");
    it.defvalue = Number(r, at + " default entry");
    if (!room.slots) {
        StdoutWrite(r.name + ":\nplist[" + std::to_string(i) + "] nincs defini\xa0lva!\n");
        AbnormalEnd();
    }
    CheckList(r, it, i, room);
    for (int j = 0; j < it.lcount; j++) {
        std::string entry = Word(r, at + " list entry " + std::to_string(j));
        if (entry.size() > ENTRY_LONGEST) {
            StdoutWrite("'" + entry + "' string t\xa3l hossz\xa3!\n");
            AbnormalEnd();
        }
        if (entry.size() < size_t(it.vlen)) entry.resize(size_t(it.vlen), ' ');
        std::memset(room.slots[j], 0, LIST_SLOT);  // a mark list's marks start off
        CopyField(room.slots[j], LIST_SLOT, Convert(entry));
    }
    it.list = it.lcount >= 1 ? room.slots : nullptr;
    if (it.type != TABLE_LIST && it.list) CopyField(it.deftext, MENU_TEXT, EntryText(it, it.defvalue));
    if (it.type == MARK_LIST) CopyField(it.deftext, MENU_TEXT, it.list ? MarkString(it) : "00000000");
}

void LoadItem(Reader& r, menu& m, int i, const ListRoom& room) {
    mitem& it = m.items[i];
    it = mitem{};
    const std::string at = ItemName(i);
    std::string label = Convert(Word(r, at + " label"));
    if (label.size() > TEXT_LONGEST) Reject(r, at + " label '" + label + "' is longer than 19 characters");
    CopyField(it.label, MENU_TEXT, label);
    it.type = Number(r, at + " type");
    it.dx = Number(r, at + " column");
    it.dy = Number(r, at + " line");
    it.vlen = Number(r, at + " value width");
    it.vcol = int16_t(label.size() + 1);
    m.enabled[i] = 1;

    switch (it.type) {
    case TEXT_ITEM: {
        CheckWidth(r, it, i, TEXT_LONGEST);
        std::string def = Convert(Word(r, at + " default text"));
        if (def.size() > TEXT_LONGEST)
            Reject(r, at + " default text '" + def + "' is longer than 19 characters");
        CopyField(it.deftext, MENU_TEXT, def);
        break;
    }
    case NUMBER_ITEM:
        CheckWidth(r, it, i, TEXT_LONGEST);
        it.defvalue = Number(r, at + " default number");
        CopyField(it.deftext, MENU_TEXT, std::to_string(it.defvalue));
        break;
    case CHOICE_LIST:
    case MARK_LIST:
    case TABLE_LIST:
        LoadList(r, m, i, room);
        break;
    case SUBMENU_ITEM:
        CopyField(it.deftext, MENU_TEXT, label);
        it.vlen = it.vcol;
        it.vcol = 0;
        break;
    default:  // reads nothing more, shows an empty text
        break;
    }
    it.value = it.defvalue;
    std::memcpy(it.text, it.deftext, MENU_TEXT);
}

}  // namespace

std::string MarkString(const mitem& it) {
    std::string marks;
    if (!it.list) return marks;
    for (int j = 0; j < it.lcount && j < MARK_BYTE; j++) marks.push_back(it.list[j][MARK_BYTE] ? '1' : '0');
    return marks;
}

void LoadMenu(FILE* f, menu& m, const ListRoom plist[MENU_ITEMS]) {
    Reader r{f, {}};
    if (!ReadWord(f, r.name)) {
        StdoutWrite("The menu file ends where a menu definition should begin\n");
        EndProgram(1);
    }
    if (r.name.size() > NAME_LONGEST) Reject(r, "the menu name is longer than 79 characters");
    int16_t count = Number(r, "item count");
    m.framed = Number(r, "frame flag");
    if (count > MENU_ITEMS) {
        StdoutWrite(r.name + ":\n");
        StdoutWrite("tul sok menupont!\n");
        EndProgram(1);
    }
    if (count < 1) Reject(r, "the item count " + std::to_string(count) + " is below 1");
    m.count = count;
    m.grpsize = 0;
    m.width = Number(r, "width");
    m.height = Number(r, "height");
    m.x = Number(r, "column");
    m.y = Number(r, "line");
    m.color = Number(r, "colour");
    m.hilite = Number(r, "highlight colour");
    for (int i = 0; i < count; i++) LoadItem(r, m, i, plist[i]);
}

}  // namespace vexmoor
