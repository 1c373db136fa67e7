// Writes the hostile spool files that bench/prnview times prnview on:
// mkspool <folder>. Built from the same stream pieces as the preview tests.
#include <cstdio>
#include <string>

#include "printbytes.h"
#include "stream.h"

namespace vexmoor {

namespace {

bool WriteSpool(const std::string& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// The same character, then backspace, up to the size limit.
std::string Overstrike(const std::string& start) {
    std::string s = start;
    while (s.size() + 3 <= kMaxSpoolBytes) s += "W\b";
    return s + "\f";
}

}  // namespace

}  // namespace vexmoor

using namespace vexmoor;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mkspool folder\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    FixtureFont f;
    // One soft-font character of the largest size, printed 1000 times on one
    // spot (proportional spacing, no escapement): about 1.7 KB.
    std::string glyph = Esc("E") + DownloadHeader(3, f) + CompressedSolidCharacter('A', 0, 0, 4200, 4200) + Esc("(3X") +
                        Esc("(s1P") + Goto(0, 0) + std::string(1000, 'A') + "\f";
    std::string pages = Esc("E");
    for (int k = 1; k <= 600; ++k) pages += "page " + std::to_string(k) + "\f";
    bool ok = WriteSpool(dir + "/glyph.prn", glyph) && WriteSpool(dir + "/overstrike-pcl.prn", Overstrike(Esc("E"))) &&
              WriteSpool(dir + "/overstrike-escp.prn", Overstrike(Esc("@"))) && WriteSpool(dir + "/pages.prn", pages);
    if (!ok) std::perror(dir.c_str());
    return ok ? 0 : 1;
}
