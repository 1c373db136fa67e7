// orvane, the map editor: the start-up on the plain console, then the map
// screen and its key loop until F1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "console.h"
#include "editmap.h"
#include "gitclone.h"
#include "help.h"
#include "journal.h"
#include "mapview.h"
#include "mergerecord.h"
#include "newmap.h"
#include "overview.h"
#include "sharedir.h"
#include "startup.h"
#include "stdfiles.h"
#include "terminal.h"

namespace vexmoor {

namespace {

EditorState st;

// SIGHUP, SIGTERM, SIGINT or a closed terminal: the window's edits are saved
// before the program ends; the journal keeps them when that fails.
void SaveOnSignal(int) {
    std::string error;
    if (!st.win.changed || WriteMap(st.win, st.win.orgx, st.win.orgy, &error)) RemoveJournal(st.journal);
    else SyncJournal(st.journal);
}

const std::string KEYS_AFTER = KeyHelp() + "See orvane(1).\n";

#ifndef VEXMOOR_NO_JOURNAL  // bench/'s editor without it, for the comparison
// The key wait's flush of the journal.
int JournalDue() { return JournalTimer(st.journal); }
#endif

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
ProgramEnd Edit(Terminal& term, const std::vector<std::string>& args) {
    if (!StartUp(st, args)) return ProgramEnd{1};
    std::string reason;
    if (!term.Start(&reason)) {
        ConsoleWrite(reason);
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
    if (!EditMap(st)) {
        SyncJournal(st.journal);  // kept for the next start
        return ProgramEnd{1, "\rEdits of the last window not saved to '" + Cp437Line(st.win.dbname) + "'\n"};
    }
    RemoveJournal(st.journal);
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
    Terminal term(st.screen);
    st.keys = &term;
    term.OnResize([] { UpdateOverview(st); });
    SetSignalHandler(SaveOnSignal);
#ifndef VEXMOOR_NO_JOURNAL
    st.journal.on = true;
    SetWaitTimer(JournalDue);
#endif
    ProgramEnd end;
    try {
        end = Edit(term, std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ProgramEnd& thrown) {
        end = thrown;
    }
    EndProgram(end);
}
