// orvane, the map editor: the start-up on the plain console, then the map
// screen and its key loop until F1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "conflicts.h"
#include "console.h"
#include "editmap.h"
#include "gitclone.h"
#include "help.h"
#include "mapview.h"
#include "newmap.h"
#include "overview.h"
#include "recovery.h"
#include "session.h"
#include "sharedir.h"
#include "sidefiles.h"
#include "startup.h"
#include "stdfiles.h"
#include "terminal.h"

namespace vexmoor {

namespace {

const std::string KEYS_AFTER = KeyHelp() + "See orvane(1).\n";

const About ABOUT{"orvane",
                  "Usage: orvane [DATABASE [lpt1]]\n"
                  "  or:  orvane lpt1\n"
                  "  or:  orvane --init [WIDTH HEIGHT]\n"
                  "The Vexmoor map editor, full-screen in an 80 x 25 terminal. It works in the\n"
                  "current folder: setup.txt, terrain.dat, plants.dat, vxmoor.mnu, the printer\n"
                  "fonts, and the database DATABASE, else setup.txt's DBAS file, else vxmap.dat.\n"
                  "\n"
                  "  lpt1                   print to the spool file lpt1 instead of lpt2\n"
                  "  --init [WIDTH HEIGHT]  make this folder a map folder: copy the data files and\n"
                  "                         fonts it lacks and create an empty map (100 x 100)\n",
                  KEYS_AFTER.c_str()};

// Start-up, the map screen and the key loop, to the end they come to.
ProgramEnd Edit(Terminal& term, EditorState& st, const std::vector<std::string>& args) {
    if (!StartUp(st, args)) return ProgramEnd{1};
    std::string error;
    if (!term.Start(&error)) {
        ConsoleWrite(error);
        return ProgramEnd{1};
    }
    st.curx = 0;
    st.cury = 0;
    ShowMap(st, 0, 0);
    std::string unfinished = UnfinishedMergeLine(st.win.dbname);
    const std::string no_driver = MissingMergeDriverLine();
    if (!unfinished.empty()) ShowAlert(st, unfinished);  // the start-up line is hidden by the map
    else if (!no_driver.empty()) ShowAlert(st, no_driver);
    bool problem = false;
    std::string recovered = RecoverJournals(st.win.dbname, st.xy, &problem);
    if (!recovered.empty()) {
        ShowMap(st, 0, 0);  // the window as the recovery left the map
        problem ? ShowAlert(st, recovered) : ShowNote(st, recovered);
    }
    bool conflicts_alert = false;
    const std::string conflicts = ConflictsAtStart(st, &conflicts_alert);
    if (!conflicts.empty() && !st.alert) conflicts_alert ? ShowAlert(st, conflicts) : ShowNote(st, conflicts);
    StartJournal(st.journal, st.win);  // after the recovery, which leaves running editors' journals alone
    if (!EditMap(st)) {
        FinishSession(st, Leave::keeping_edits);  // the journal is kept for the next start
        return ProgramEnd{1, "\rEdits of the last window not saved to '" + Cp437Line(st.win.dbname) + "'\n"};
    }
    return ProgramEnd{0};
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    OpenStandardFiles();
    if (AnswerAbout(argc, argv, ABOUT)) return 0;
    if (argc >= 2 && std::strcmp(argv[1], "--init") == 0)
        return InitMapFolder(std::vector<std::string>(argv + 2, argv + argc), SharedDataDir());
    EditorState st;
    Terminal term(st.screen);
    st.keys = &term;
    st.journal.on = true;
    term.OnResize([&st] { UpdateOverview(st); });
    // SIGHUP, SIGTERM, SIGINT or a closed terminal: the window's edits are
    // saved before the program ends; the journal keeps them when that fails.
    SetSignalHandler([&st](int) { FinishSession(st, Leave::saving); });
    SetWaitTimer([&st] { return JournalTimer(st.journal, st.win); });  // the journal's flush
    const std::vector<std::string> args(argv + 1, argv + argc);
    EndProgram(RunSession(st, [&] { return Edit(term, st, args); }));
}
