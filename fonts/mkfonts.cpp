// Writes the printer font files that come with the editor into one folder:
//   mkfonts OUTDIR SANS_ITALIC MONO SERIF_ITALIC
// An italic face given as "slant:FILE" is an upright face to be slanted.
#include <cstdio>
#include <string>

#include "cli.h"
#include "symbols.h"
#include "textfont.h"

namespace vexmoor {

namespace {

bool WriteFontFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the test, so the file is closed after a short write too, and a failed
    // flush of buffered bytes counts as failure. What was written stays on disk.
    return std::fclose(f) == 0 && ok;
}

TextFontStyle Face(std::string arg) {
    TextFontStyle want;
    const std::string slant = "slant:";
    // Only a leading prefix counts: slant:a.ttf becomes path a.ttf with slant set.
    if (arg.rfind(slant, 0) == 0) {
        want.slant = true;
        arg.erase(0, slant.size());
    }
    want.path = arg;
    return want;
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    // Five counts the program name and four arguments; misuse exits with 2, a failed font with 1.
    if (argc != 5) {
        std::fprintf(stderr, "usage: mkfonts OUTDIR SANS_ITALIC MONO SERIF_ITALIC\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Helvetica-like italic, Courier-like roman twice, Times-like italic title.
    struct Job {
        const char* file;
        TextFontStyle want;
    };
    TextFontStyle hv = Face(argv[2]), co = Face(argv[3]), tr = Face(argv[4]);
    hv.points = 6, hv.style = 1, hv.typeface = 4, hv.serifstyle = 64, hv.name = "Sans Italic 6";
    // Both mono sizes come from one face, so it is copied before size and name are set.
    TextFontStyle co6 = co, co10 = co;
    co6.points = 6, co6.fixed = true, co6.typeface = 3, co6.serifstyle = 64, co6.name = "Mono 6";
    co10.points = 10, co10.fixed = true, co10.typeface = 3, co10.serifstyle = 64, co10.name = "Mono 10";
    tr.points = 14, tr.style = 1, tr.typeface = 5, tr.serifstyle = 128, tr.name = "Serif Italic 14";
    // Job holds copies of the styles, so they have to be complete by here.
    const Job jobs[] = {{"hv060ipn.hup", hv}, {"co060rpn.hup", co6}, {"co100rpn.hup", co10}, {"tr140ipn.hup", tr}};

    // Each font is written before the next is rasterised, so a failure at the third leaves the
    // first two in the folder.
    for (const Job& job : jobs) {
        SoftFont font;
        std::string error;
        if (!RasteriseTextFont(job.want, font, &error)) {
            std::fprintf(stderr, "mkfonts: %s: %s\n", job.file, SafeLine(error).c_str());
            return 1;
        }
        if (!WriteFontFile(dir + "/" + job.file, EncodeSoftFont(font))) {
            std::fprintf(stderr, "mkfonts: cannot write %s/%s\n", SafeLine(dir).c_str(), job.file);
            return 1;
        }
    }
    // The symbol fonts need no face file; the second is not tried when the first fails.
    if (!WriteFontFile(dir + "/vx.fnt", EncodeSoftFont(MapSymbolFont())) ||
        !WriteFontFile(dir + "/vxeps.fnt", EpsonCharacterSet())) {
        std::fprintf(stderr, "mkfonts: cannot write the symbol fonts in %s\n", SafeLine(dir).c_str());
        return 1;
    }
    return 0;
}
