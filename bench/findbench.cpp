// The editor's find over a whole map, as Alt-F runs it from the top left
// corner: findbench <file> <target>. Prints where the next match is and the
// count, so that bench/run can set it beside huntgrid on the same map.
#include <cstdio>
#include <string>

#include "find.h"
#include "mapwindow.h"

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: findbench <file> <target>\n", stderr);
        return 2;
    }
    EditorState st;
    st.win.dbname = argv[1];
    if (!ReadMap(st.win, 0, 0, SCREEN_COLS_SQ, SCREEN_ROWS_SQ)) {
        std::fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    Match found;
    std::string error;
    if (!SearchFrom(st, argv[2], 0, 0, &found, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("match %lld of %lld at index %lld\n", (long long)found.ordinal, (long long)found.total,
                (long long)found.index);
    return 0;
}
