#include "escp.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "romfont.h"

namespace vexmoor {

namespace {

enum Mode {
    kElite = 1,
    kProportional = 2,
    kCondensed = 4,
    kEmphasized = 8,
    kDoubleStrike = 16,
    kDoubleWidth = 32,
    kItalic = 64,
    kUnderline = 128,
};

constexpr double kRomEm = 48;  // capitals stand 7 pins tall
constexpr double kPica = 36;

struct UserChar {
    bool defined = false;
    bool rom_copy = false;  // copied from the ROM set by ESC :
    uint8_t attribute = 0;
    std::array<uint8_t, 11> columns{};
};

struct Escp {
    const PageOut& out;
    RenderLog& log;
    PageChoice choice;
    RomFont rom;
    Page page;
    int pages = 0;
    bool stopped = false;
    int mode = 0;
    bool wide_line = false;  // SO: double width until the line ends
    bool user_set = false;
    bool user_defined = false;  // any user-defined character sent (ESC & or ESC :)
    double x = 0;               // pixels from column 0
    double y = 0;               // pixels below top-of-form; negative above it
    double spacing = 60;        // line spacing, pixels (1/6 inch)
    int page_length = kEscpPageLength;
    int paper_width = kEscpPaperWidth;
    int line_width = kEscpLineWidth;  // how far the head goes before a line wraps
    double widest = 0;                // right edge of the rightmost character printed
    bool measuring = false;           // only widest is wanted: nothing is drawn
    std::array<UserChar, 256> user{};

    Escp(const PageOut& o, RenderLog& l, const PageChoice& c) : out(o), log(l), choice(c) {}
};

void StartEscpPage(Escp& p) {
    p.page = p.choice.Drawn(p.pages + 1) ? BlankPage(p.paper_width, p.page_length, kEscpDpi)
                                         : UndrawnPage(p.paper_width, p.page_length, kEscpDpi);
}

// Every page is counted; only the chosen ones are handed on.
void EmitEscpPage(Escp& p) {
    if (p.stopped) return;
    p.log.pages = ++p.pages;
    if (p.page.overinked) p.log.Note(InkLimitNote());
    if (Drawn(p.page) && !p.out(p.page)) p.stopped = true;
}

// Continuous paper: a line that starts past the sheet's lower edge is on the
// next sheet, above that sheet's top-of-form.
void Advance(Escp& p, double dy) {
    p.y += dy;
    while (!p.stopped && kEscpTopOffset + p.y >= p.page_length) {
        EmitEscpPage(p);
        p.y -= p.page_length;
        StartEscpPage(p);
    }
}

void EscpLineFeed(Escp& p) {
    p.x = 0;  // LF also returns the head to the left margin
    p.wide_line = false;
    Advance(p, p.spacing);
}

void FormFeed(Escp& p) {
    p.x = 0;
    p.wide_line = false;
    if (p.y < 0) {  // already on the next sheet: its top-of-form is below
        p.y = 0;
        return;
    }
    EmitEscpPage(p);
    p.y = 0;
    StartEscpPage(p);
}

void Initialise(Escp& p) {
    p.mode = 0;
    p.wide_line = false;
    p.user_set = false;
    p.spacing = 60;
    p.page_length = kEscpPageLength;
    // The user-defined characters stay, as on the later 9-pin models.
}

// Pica 1/10 inch, elite 1/12, condensed 7/120 and 1/20, doubled when wide.
int EscpCellWidth(int mode) {
    int width = (mode & kCondensed) ? ((mode & kElite) ? 18 : 21) : ((mode & kElite) ? 30 : 36);
    return (mode & kDoubleWidth) ? 2 * width : width;
}

double CellWidth(const Escp& p) { return EscpCellWidth(p.mode) * (p.wide_line && !(p.mode & kDoubleWidth) ? 2 : 1); }

int ImageX(double x) { return kEscpLeftOffset + int(std::lround(x)); }
int ImageY(const Escp& p) { return kEscpTopOffset + int(std::lround(p.y)); }

void InkPin(Page& page, int x, int y) {
    // A round dot about one pin pitch across.
    InkRect(page, x + 1, y, 3, 5);
    InkRect(page, x, y + 1, 5, 3);
}

void DrawUser(Escp& p, const UserChar& ch, double width) {
    double column = width / 12;
    int first_row = (ch.attribute & 0x80) ? 0 : 1;  // bottom pins carry descenders
    for (int pass = 0; pass < 4; ++pass) {
        int dx = (pass & 1) ? 3 : 0, dy = (pass & 2) ? 2 : 0;
        if ((dx && !(p.mode & kEmphasized)) || (dy && !(p.mode & kDoubleStrike))) continue;
        for (int bit = 0; bit < 8; ++bit) {
            int row = first_row + bit;
            bool fired = false;
            for (int k = 0; k < 11; ++k) {
                // The head cannot fire a pin in two neighbouring columns.
                bool dot = (ch.columns[size_t(k)] & (0x80 >> bit)) && !fired;
                fired = dot;
                if (!dot) continue;
                int slant = (p.mode & kItalic) ? 8 - row : 0;
                InkPin(p.page, ImageX(p.x + k * column) + dx + slant, ImageY(p) + row * kEscpPinPitch + dy);
            }
        }
    }
}

void DrawRom(Escp& p, int code, double width) {
    bool italic = (p.mode & kItalic) != 0;
    if (code >= 160) {  // the upper half repeats the characters in italics
        code -= 128;
        italic = true;
    }
    double em_w = kRomEm * width / kPica;
    double pen = p.x + (width - 0.6 * em_w) / 2;
    double baseline = ImageY(p) + 7 * kEscpPinPitch;
    for (int pass = 0; pass < 4; ++pass) {
        int dx = (pass & 1) ? 2 : 0, dy = (pass & 2) ? 2 : 0;
        if ((dx && !(p.mode & kEmphasized)) || (dy && !(p.mode & kDoubleStrike))) continue;
        if (!DrawRomChar(p.page, p.rom, code, kEscpLeftOffset + pen + dx, baseline + dy, em_w, kRomEm, italic)) {
            p.log.Note("ROM characters (no font file " + std::string(kRomFontPath) + ")");
            return;
        }
    }
}

void PrintEscpChar(Escp& p, int code) {
    double width = CellWidth(p);
    if (p.x + width > p.line_width + 0.5) EscpLineFeed(p);  // a full line prints and feeds
    if (p.user_set || code != ' ') p.widest = std::max(p.widest, p.x + width);
    if (p.measuring) {
        p.x += width;
        return;
    }
    if (p.user_set) {
        const UserChar& ch = p.user[size_t(code)];
        if (ch.rom_copy) DrawRom(p, code, width);
        else if (ch.defined) DrawUser(p, ch, width);
        // codes never defined print as blanks
    } else {
        DrawRom(p, code, width);
    }
    if (p.mode & kUnderline)
        InkRect(p.page, ImageX(p.x), ImageY(p) + 8 * kEscpPinPitch + 1, int(std::lround(width)), 3);
    p.x += width;
}

bool Need(Escp& p, std::string_view d, size_t pos, size_t count) {
    if (d.size() - pos >= count) return true;
    p.log.Note("truncated escape sequence");
    return false;
}

void ReadUserChars(Escp& p, std::string_view d, size_t& pos) {
    if (!Need(p, d, pos, 3)) {
        pos = d.size();
        return;
    }
    int first = uint8_t(d[pos + 1]), last = uint8_t(d[pos + 2]);
    pos += 3;
    if (last < first) return p.log.Note("ESC & with its last code below its first");
    p.user_defined = true;
    for (int code = first; code <= last; ++code) {
        if (!Need(p, d, pos, 12)) {
            pos = d.size();
            return;
        }
        UserChar& ch = p.user[size_t(code)];
        ch.defined = true;
        ch.rom_copy = false;
        ch.attribute = uint8_t(d[pos]);
        for (size_t k = 0; k < 11; ++k) ch.columns[k] = uint8_t(d[pos + 1 + k]);
        pos += 12;
    }
}

// Bytes taken by commands drawn as nothing here, so that they are skipped whole.
int SkippedLength(char c) {
    switch (c) {
    case '8':
    case '9':
    case '<':
    case '=':
    case '>':
    case '#':
    case 'O':
    case 'T':
    case '6':
    case '7': return 0;
    case 'l':
    case 'Q':
    case 'N':
    case 'R':
    case 'S':
    case 'U':
    case 'k':
    case 'x':
    case 't':
    case 'p':
    case 's':
    case 'a':
    case 'j':
    case 'I':
    case 'r':
    case 'w':
    case 'i': return 1;
    case '?':
    case '$':
    case '\\':
    case 'e':
    case 'f': return 2;
    default: return -1;
    }
}

// Reads one command; pos is just past the ESC byte.
void ReadEscpCommand(Escp& p, std::string_view d, size_t& pos) {
    if (!Need(p, d, pos, 1)) return;
    char c = d[pos++];
    auto param = [&](size_t count) {
        if (Need(p, d, pos, count)) return true;
        pos = d.size();
        return false;
    };
    auto byte = [&](size_t i) { return uint8_t(d[pos + i]); };
    switch (c) {
    case '@': return Initialise(p);
    case '!':
        if (param(1)) p.mode = byte(0), ++pos;
        return;
    case '%':  // one parameter byte: 0 or '0' ROM, 1 or '1' user-defined
        if (!param(1)) return;
        p.user_set = byte(0) & 1;
        ++pos;
        if (p.user_set && !p.user_defined) {
            p.log.user_set_not_defined = true;
            p.log.NotDownloaded(p.pages + 1);
        }
        return;
    case 'A':
        if (!param(1)) return;
        if (byte(0) <= 85) p.spacing = byte(0) * kEscpPinPitch;
        else p.log.Note("ESC A above 85");
        ++pos;
        return;
    case '0': p.spacing = 45; return;
    case '1': p.spacing = 35; return;
    case '2': p.spacing = 60; return;
    case '3':
        if (param(1)) p.spacing = byte(0) * kEscpDpi / 216.0, ++pos;
        return;
    case 'J':
        if (param(1)) Advance(p, byte(0) * kEscpDpi / 216.0), ++pos;
        return;
    case 'C':
        if (!param(1)) return;
        if (byte(0) == 0) {
            if (!param(2)) return;
            if (byte(1) >= 1 && byte(1) <= 22) p.page_length = byte(1) * kEscpDpi;
            pos += 2;
        } else {
            double length = byte(0) * p.spacing;
            if (length >= kEscpDpi && length <= 22 * kEscpDpi) p.page_length = int(length);
            ++pos;
        }
        return;
    case 'E': p.mode |= kEmphasized; return;
    case 'F': p.mode &= ~kEmphasized; return;
    case 'G': p.mode |= kDoubleStrike; return;
    case 'H': p.mode &= ~kDoubleStrike; return;
    case '4': p.mode |= kItalic; return;
    case '5': p.mode &= ~kItalic; return;
    case 'M': p.mode |= kElite; return;
    case 'P': p.mode &= ~kElite; return;
    case 15: p.mode |= kCondensed; return;
    case 14: p.wide_line = true; return;
    case '-':
        if (param(1)) p.mode = (byte(0) & 1) ? p.mode | kUnderline : p.mode & ~kUnderline, ++pos;
        return;
    case 'W':
        if (param(1)) p.mode = (byte(0) & 1) ? p.mode | kDoubleWidth : p.mode & ~kDoubleWidth, ++pos;
        return;
    case '&': return ReadUserChars(p, d, pos);
    case ':':
        if (!param(3)) return;
        pos += 3;
        p.user_defined = true;
        for (int code = 0; code < 256; ++code) {
            p.user[size_t(code)] = UserChar{};
            p.user[size_t(code)].rom_copy = code >= 32 && code <= 126;
        }
        return;
    default: break;
    }
    p.log.Note(c >= 33 && c <= 126 ? std::string("ESC ") + c : "ESC byte " + std::to_string(uint8_t(c)));
    // Skip the parameters and data of commands whose length is known.
    if (int n = SkippedLength(c); n >= 0) {
        if (param(size_t(n))) pos += size_t(n);
        return;
    }
    if (c == 'K' || c == 'L' || c == 'Y' || c == 'Z' || c == '*' || c == '^') {
        size_t head = (c == '*' || c == '^') ? 3 : 2;
        if (!param(head)) return;
        size_t columns = byte(head - 2) + 256 * size_t(byte(head - 1));
        size_t per = c == '^' ? 2 : (c == '*' && byte(0) >= 32) ? 3 : 1;
        pos += head;
        pos += std::min(columns * per, d.size() - pos);
        return;
    }
    if (c == 'D' || c == 'B' || c == 'b') {  // lists ending in NUL
        if (c == 'b' && param(1)) ++pos;
        while (pos < d.size() && d[pos] != 0) ++pos;
        if (pos < d.size()) ++pos;
    }
}

void Control(Escp& p, uint8_t b) {
    switch (b) {
    case '\r': p.x = 0; return;
    case '\n':
    case 11: return EscpLineFeed(p);
    case '\f': return FormFeed(p);
    case '\b': p.x = std::max(0.0, p.x - CellWidth(p)); return;
    case '\t': {
        double tab = 8 * CellWidth(p);
        p.x = std::min(double(p.line_width), (std::floor(p.x / tab) + 1) * tab);
        return;
    }
    case 14: p.wide_line = true; return;
    case 15: p.mode |= kCondensed; return;
    case 18: p.mode &= ~kCondensed; return;
    case 20: p.wide_line = false; return;
    case 0:
    case 7:
    case 17:
    case 19:
    case 24:
    case 127: return;  // nothing to draw
    default: p.log.Note("control code " + std::to_string(b));
    }
}

void RunEscp(Escp& p, std::string_view d) {
    StartEscpPage(p);
    size_t pos = 0;
    while (pos < d.size() && !p.stopped) {
        uint8_t b = uint8_t(d[pos++]);
        if (b == 27) ReadEscpCommand(p, d, pos);
        else if (b < 32 || (!p.user_set && b == 127)) Control(p, b);
        else if (p.user_set || b < 128 || b >= 160) PrintEscpChar(p, b);
        else p.log.Note("ROM code " + std::to_string(b) + " (a control code on this printer)");
    }
    if (p.page.marked && !p.stopped) EmitEscpPage(p);
}

void UseWideCarriage(Escp& p) {
    p.paper_width = kEscpWidePaperWidth;
    p.line_width = kEscpWideLineWidth;
}

}  // namespace

void RenderEscp(std::string_view d, const PageOut& out, RenderLog& log, const PageChoice& choice) {
    // A first run on the wide carriage draws nothing and says nothing; it
    // only finds the widest line.
    const PageOut none = [](const Page&) { return true; };
    RenderLog quiet;
    Escp probe(none, quiet, PageChoice{INT_MAX, INT_MAX});
    probe.measuring = true;
    UseWideCarriage(probe);
    RunEscp(probe, d);
    Escp p(out, log, choice);
    if (probe.widest > kEscpLineWidth + 0.5) UseWideCarriage(p);
    RunEscp(p, d);
}

}  // namespace vexmoor
