// vxmoor.mnu: the two menus loaded one after the other from one stream, as
// the editor loads them, then shown, walked with a few keys and closed.
#include <stdexcept>

#include "menu.h"
#include "support.h"

namespace vexmoor {

namespace {

constexpr int ROOM = 24;  // list slots offered to each of the first items
ListSlot slots[MENU_ITEMS][ROOM];

void Show(menu& m) {
    Screen s;
    OpenMenu(s, m);
    for (int i = 0; i < m.count; i++) DrawItem(s, m, i, i == 0);
    ScriptedKeys keys;
    keys.Extended(SCAN_DOWN);
    keys.Type("7x");
    keys.Extended(SCAN_RIGHT);
    keys.Type("\b\r");
    keys.Extended(SCAN_UP);
    for (int k = 0; k < 4; k++) keys.Type("\x1b");
    try {
        WalkMenu(s, keys, m);
    } catch (const std::runtime_error&) {
        // A walk that wants more keys than the script holds.
    }
    CloseMenu(s, m);
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    // Lists for the first eight items, none for the last two: both cases of
    // the loader's list check.
    ListRoom plist[MENU_ITEMS];
    for (int i = 0; i < 8; i++) plist[i] = ListRoom{slots[i], ROOM};
    FILE* f = MemoryFile(data, size);
    menu square_menu, goto_menu;
    std::string reason;
    MenuLoad load = LoadMenu(f, square_menu, plist, &reason);
    if (load == MenuLoad::loaded) load = LoadMenu(f, goto_menu, plist, &reason);
    std::fclose(f);
    if (load != MenuLoad::loaded) {
        if (reason.empty() || reason.back() != '\n') Broken("a refusal without its message");
        return 0;
    }
    for (menu* m : {&square_menu, &goto_menu}) {
        if (m->count < 1 || m->count > MENU_ITEMS) Broken("item count out of its table");
        try {
            Show(*m);
        } catch (const ProgramEnd&) {}
    }
    return 0;
}
