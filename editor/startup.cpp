/*
 * Takes the editor from launch to the point where the map screen can open, as a chain of steps
 * that ends at the first failure. Setup values are read before the command line, so an argument
 * overrides the file, and the database name settled by the two is what the last checks look at.
 * The results go into the EditorState passed in.
 */
#include "startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console.h"
#include "mapaccess.h"
#include "printing.h"
#include "settings.h"
#include "sidefiles.h"
#include "squaremenu.h"

namespace vexmoor {

namespace {

constexpr char LPT1_ARG[] = "lpt1";

// Opened for reading and closed again; a FIFO must not hold the start-up.
bool FileOpens(const std::string& name) {
    // A directory opens this way too, so success says nothing of the content; CheckDatabase looks
    // at that later.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string Dimensions(int XX, int YY) { return std::to_string(XX) + " x " + std::to_string(YY); }

}  // namespace

bool TakeCommandLine(EditorState& st, const std::vector<std::string>& args) {
    if (args.empty()) return true;
    // The port word is tried before a file name, so a database called lpt1 has to be given as
    // ./lpt1.
    if (args[0] == LPT1_ARG) {
        st.settings.lpt2 = 0;
        return true;
    }
    if (!FileOpens(args[0])) {
        ConsoleWrite("\rCan't find '" + Cp437Line(args[0]) + "' file\n");
        return false;
    }
    st.win.dbname = args[0];  // kept whole: a cut name would be another file
    if (args.size() < 2) return true;
    if (args[1] != LPT1_ARG) {
        ConsoleWrite("\rWrong second parameter: '" + Cp437Line(args[1]) + "'\n");
        return false;
    }
    st.settings.lpt2 = 0;
    return true;
}

bool CheckDatabase(const std::string& name) {
    OpenedMap m;
    // An empty error text is taken as a file that cannot be opened and throws; a refusal with a
    // reason only returns false.
    if (!OpenMapFor(MapUse::editor_scan, name, m)) {
        // As the first window read would find it.
        if (m.error.empty()) throw AbnormalEnd("\rCan't find '" + Cp437Line(name) + "'\n");
        StdoutWrite("\r" + Cp437Line(m.error) + "\n");
        return false;
    }
    if (m.h.XX < SCREEN_COLS_SQ || m.h.YY < SCREEN_ROWS_SQ) {
        StdoutWrite("\rDatabase '" + Cp437Line(name) + "' is too small for the editor: " + Dimensions(m.h.XX, m.h.YY) +
                    " squares, at least " + Dimensions(SCREEN_COLS_SQ, SCREEN_ROWS_SQ) + " needed\n");
        return false;
    }
    return true;
}

bool StartUp(EditorState& st, const std::vector<std::string>& args) {
    ConsoleWrite("\r\n\nVexmoor Map Editor v1.4\n");
    st.xy = CoordSystems{};
    LoadSetup(st.settings, st.win.dbname, st.xy);
    if (!TakeCommandLine(st, args)) return false;
    std::string error;
    if (!st.keys->CheckScreen(&error)) {  // nothing is asked or sent when the editor cannot go on
        ConsoleWrite(error);
        return false;
    }
    FontQuestion(*st.keys, st.settings);
    if (!LoadMenus(st)) return false;
    if (!LoadPlants(st.names, &error) || !LoadTerrain(st.names, &error)) {
        StdoutWrite(error);
        return false;
    }
    if (!CheckDatabase(st.win.dbname)) return false;
    // An unfinished merge is only reported; start-up still succeeds.
    std::string unfinished = UnfinishedMergeLine(st.win.dbname);
    if (!unfinished.empty()) StdoutWrite("\r" + unfinished + "\n");
    return true;
}

}  // namespace vexmoor
