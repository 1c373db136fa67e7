// orvane, the map editor: the start-up on the plain console, then the map
// screen and its key loop until F1.
#include <string>
#include <vector>

#include "console.h"
#include "editmap.h"
#include "mapview.h"
#include "mapshare.h"
#include "startup.h"
#include "terminal.h"

namespace {

EditorState st;

// SIGHUP, SIGTERM, SIGINT or a closed terminal: the window's edits are saved
// before the program ends.
void SaveOnSignal(int) {
    std::string error;
    if (st.win.changed) WriteMap(st.win, st.win.orgx, st.win.orgy, &error);
}

}  // namespace

int main(int argc, char** argv) {
    OpenStandardFiles();
    Terminal term(st.screen);
    st.keys = &term;
    SetSignalHandler(SaveOnSignal);
    if (!StartUp(st, std::vector<std::string>(argv + 1, argv + argc))) EndProgram(1);

    term.Start();
    st.curx = 0;
    st.cury = 0;
    ShowMap(st, 0, 0);
    std::string unfinished = UnfinishedMergeLine(st.win.dbname);
    if (!unfinished.empty()) ShowAlert(st, unfinished);  // the start-up line is hidden by the map
    if (!EditMap(st)) {
        RestoreTerminal();
        StdoutWrite("\rEdits of the last window not saved to '" + st.win.dbname + "'\n");
        EndProgram(1);
    }
    EndProgram(0);
}
