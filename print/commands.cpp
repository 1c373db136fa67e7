/*
 * Picks the LaserJet or EPSON builder by settings.printer; another value adds no bytes and
 * succeeds. For the map the squares go out first, because printing them fills structlist, from
 * which PrintStructs then makes the legend. The eject comes last, so a failed legend leaves the
 * page in out without a form feed.
 */
#include "commands.h"

#include "refsheet.h"

namespace vexmoor {

bool MapPrintout(Printout& out, const PrintWindow& w, const Settings& settings, const NameTables& names,
                 const CoordSystems& xy, std::string* error) {
    StructList structlist;
    if (settings.printer == 1) {
        PrnFont(out, FONT_TEXT);
        for (int i = 0; i < HP_COLS; i++) {
            // Labels step by 96 dots like the cells below them: column 2 starts at 108 + 192 =
            // 300.
            PrnGoto(out, 108 + 96 * i, 0);
            PrnText(out, std::to_string(int16_t(ShownX(xy, w.orgx + i))) + "\n");
        }
        for (int r = 0; r < WIN_ROWS && w.orgy + r < w.YY; r++) PrintRowHP(out, w, xy, names, structlist, r);
        if (!PrintStructs(out, structlist, 1, settings.pagecode, error)) return false;
        PrnEject(out);
    } else if (settings.printer == 2) {
        PrintMapEps(out, w, xy, names, settings, structlist, ShownX(xy, w.orgx), w.orgy);
        if (!PrintStructs(out, structlist, 2, settings.pagecode, error)) return false;
        PrnEject(out);
    }
    return true;
}

bool SheetPrintout(Printout& out, const Settings& settings, const NameTables& names, std::string* error) {
    if (settings.printer == 1) return RefSheetHP(out, names, error);
    if (settings.printer == 2) return RefSheetEps(out, names, error);
    return true;
}

}  // namespace vexmoor
