// A small program for the terminal tests: draws a known screen (boxes,
// accented letters, every colour pair), shows the codes of each key it reads
// and ends on F1. With "--ask" it first asks a question on the plain console.
// The key "!" ends it the way a missing file does: a message on standard
// output and one on the console, then the abnormal end.
// A signal's number is written to "signal.txt" before the program ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "terminal.h"

namespace vexmoor {

namespace {

void OnSignal(int sig) {
    if (FILE* f = std::fopen("signal.txt", "w")) {
        std::fprintf(f, "signal %d\n", sig);
        std::fclose(f);
    }
}

void Draw(Screen& s) {
    TextColor(s, LIGHTGRAY);
    TextBackground(s, BLACK);
    ClrScr(s);
    TextColor(s, WHITE);
    TextBackground(s, BLUE);
    char title[40];
    std::snprintf(title, sizeof title, "keyecho pid %d", int(getpid()));
    PutStr(s, title);

    TextColor(s, YELLOW);
    TextBackground(s, BLACK);
    GotoXY(s, 2, 3);
    PutStr(s, "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb");
    GotoXY(s, 2, 4);
    PutStr(s, "\xba\xa0\xa2\xa3 \x80\x81\xb0\xdb\xba");
    GotoXY(s, 2, 5);
    PutStr(s, "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc");
    TextColor(s, LIGHTGRAY);
    GotoXY(s, 14, 3);
    PutStr(s, "\xda\xc4\xbf");
    GotoXY(s, 14, 4);
    PutStr(s, "\xb3 \xb3");
    GotoXY(s, 14, 5);
    PutStr(s, "\xc0\xc4\xd9");

    // Colour chart: line 8 + background, two columns per foreground.
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < 16; fg++) {
            GotoXY(s, 1 + 2 * fg, 8 + bg);
            TextColor(s, fg);
            TextBackground(s, bg);
            PutCh(s, uint8_t('A' + fg));
            PutCh(s, '#');
        }

    TextColor(s, GREEN);
    TextBackground(s, BLACK);
    GotoXY(s, 1, 25);
    PutStr(s, "F1 ends");
    GotoXY(s, 80, 25);
    PutCh(s, '*');  // the bottom right cell
}

void ShowKey(Screen& s, int count, int key, int scan) {
    char line[40];
    if (key == 0) std::snprintf(line, sizeof line, "key %d: 0 %d", count, scan);
    else std::snprintf(line, sizeof line, "key %d: %d", count, key);
    TextColor(s, LIGHTCYAN);
    TextBackground(s, BLACK);
    ClearRect(s, 1, 20, 80, 20);
    GotoXY(s, 1, 20);
    PutStr(s, line);
    GotoXY(s, 40, 22);
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    Screen screen;
    Terminal term(screen);
    SetSignalHandler(OnSignal);
    ConsoleWrite("keyecho: before the map\n");
    try {
        if (argc > 1 && std::strcmp(argv[1], "--ask") == 0) {
            ConsoleWrite("Press y or n: ");
            int k;
            do k = term.GetKey();
            while (k != 'y' && k != 'n');
            ConsoleWrite(std::string(1, char(k)) + "\n");
        }
        std::string reason;
        if (!term.Start(&reason)) {
            ConsoleWrite(reason);
            EndProgram(ProgramEnd{1});
        }
        Draw(screen);
        ShowKey(screen, 0, 32, 0);
        for (int count = 1;; count++) {
            int key = term.GetKey();
            int scan = key == 0 ? term.GetKey() : 0;
            ShowKey(screen, count, key, scan);
            if (key == 0 && scan == SCAN_F1) break;
            if (key == '!') {
                // Written in full-screen mode, before the end: they must follow the last screen.
                StdoutWrite("\rCan't find 'nowhere.dat'\n");
                ConsoleWrite("console: \xa0\xa2\xa3\n");
                throw AbnormalEnd({});
            }
        }
    } catch (const ProgramEnd& end) {
        EndProgram(end);
    }
    EndProgram(ProgramEnd{0});
}
