#include "startup.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "console.h"
#include "settings.h"
#include "squaremenu.h"
#include "squaremenu.h"

namespace {

constexpr char LPT1_ARG[] = "lpt1";

bool FileOpens(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string Dimensions(int XX, int YY) { return std::to_string(XX) + " x " + std::to_string(YY); }

}  // namespace

bool TakeCommandLine(EditorState& st, const std::vector<std::string>& args) {
    if (args.empty()) return true;
    if (args[0] == LPT1_ARG) {
        st.settings.lpt2 = 0;
        return true;
    }
    if (!FileOpens(args[0])) {
        ConsoleWrite("\rCan't find '" + args[0] + "' file\n");
        return false;
    }
    st.win.dbname = args[0];  // kept whole: a cut name would be another file
    if (args.size() < 2) return true;
    if (args[1] != LPT1_ARG) {
        ConsoleWrite("\rWrong second parameter: '" + args[1] + "'\n");
        return false;
    }
    st.settings.lpt2 = 0;
    return true;
}

bool CheckDatabase(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        StdoutWrite("\rCan't find '" + name + "'\n");
        AbnormalEnd();
    }
    struct stat info {};
    uint8_t header[HEADER_BYTES];
    bool whole = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) &&
                 std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    if (!whole) {
        StdoutWrite("\rDatabase '" + name + "' is damaged: no map header\n");
        return false;
    }
    MapHeader h = DecodeHeader(header);
    if (MapFileSize(h.YY, h.XX) != int64_t(info.st_size)) {
        StdoutWrite("\rDatabase '" + name + "' is damaged: its header gives " + Dimensions(h.XX, h.YY) +
                    " squares (" + std::to_string(MapFileSize(h.YY, h.XX)) + " bytes), the file has " +
                    std::to_string(info.st_size) + " bytes\n");
        return false;
    }
    if (h.XX < SCREEN_COLS_SQ || h.YY < SCREEN_ROWS_SQ) {
        StdoutWrite("\rDatabase '" + name + "' is too small for the editor: " + Dimensions(h.XX, h.YY) +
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
    FontQuestion(*st.keys, st.settings);
    if (!LoadMenus(st)) return false;
    if (!LoadPlants(st.names) || !LoadTerrain(st.names)) return false;
    return CheckDatabase(st.win.dbname);
}
