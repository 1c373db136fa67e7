/*
 * Builds LaserJet and EPSON byte sequences as strings that may hold NULs, so callers must keep
 * their length and not treat them as C strings. Numbers in the binary headers go big-endian into
 * zero-filled buffers, which leaves the fields not set at zero. The two character builders put a
 * descriptor before their bitmap and pass both to one wrapper that counts the bytes.
 */
#include "printbytes.h"

#include <algorithm>

namespace vexmoor {

namespace {

void SetBigEndian16(std::string& s, size_t at, int v) {
    s[at] = char((v >> 8) & 0xFF);
    s[at + 1] = char(v & 0xFF);
}

std::string CharacterCommand(int code, const std::string& body) {
    return Esc("*c" + std::to_string(code) + "E") + Esc("(s" + std::to_string(body.size()) + "W") + body;
}

std::string Descriptor(int cls, int left, int top, int w, int h, int delta) {
    std::string d(16, '\0');
    d[0] = 4;
    d[2] = 14;
    d[3] = char(cls);
    // The masks keep the low 16 bits in two's complement, so a left of -4 is stored as FF FC.
    SetBigEndian16(d, 6, left & 0xFFFF);
    SetBigEndian16(d, 8, top & 0xFFFF);
    SetBigEndian16(d, 10, w);
    SetBigEndian16(d, 12, h);
    SetBigEndian16(d, 14, delta & 0xFFFF);
    return d;
}

}  // namespace

std::string FontHeaderBytes(const FixtureFont& f) {
    std::string h(64, '\0');
    SetBigEndian16(h, 0, 64);
    h[3] = char(f.type);
    SetBigEndian16(h, 6, f.baseline);
    SetBigEndian16(h, 8, f.cell_w);
    SetBigEndian16(h, 10, f.cell_h);
    h[13] = char(f.spacing);
    SetBigEndian16(h, 14, 277);
    // Quarter dots: a pitch of 25 is stored as 100.
    SetBigEndian16(h, 16, f.pitch * 4);
    SetBigEndian16(h, 18, 200);
    h[30] = char(f.underline_distance);
    h[31] = 3;
    SetBigEndian16(h, 36, 32);
    SetBigEndian16(h, 38, 255);
    for (int i = 0; i < 16; ++i) h[48 + size_t(i)] = "FIXTURE         "[i];
    return h;
}

std::string DownloadHeader(int id, const FixtureFont& f) {
    return Esc("*c" + std::to_string(id) + "D") + Esc(")s64W") + FontHeaderBytes(f);
}

std::string SolidCharacter(int code, int left, int top, int w, int h, int delta) {
    std::string body = Descriptor(1, left, top, w, h, delta);
    size_t row = size_t(w + 7) / 8;
    for (int r = 0; r < h; ++r)
        for (size_t b = 0; b < row; ++b) {
            // The last byte of a row may be partly used: w = 50 takes 7 bytes, and the seventh
            // keeps 2 bits, 0xC0.
            int bits = std::min(8, w - int(b) * 8);
            body += char(0xFF << (8 - bits));
        }
    return CharacterCommand(code, body);
}

std::string CompressedSolidCharacter(int code, int left, int top, int w, int h) {
    std::string body = Descriptor(2, left, top, w, h, 0);
    // One row, repeated h - 1 times: no white, then w black (runs of 255 at most).
    body += char(h - 1);
    body += '\0';
    int rest = w;
    // Runs alternate, so a zero white run parts two black ones: w = 600 gives 255, 0, 255, 0, 90.
    while (rest > 255) {
        body += char(255);
        body += '\0';
        rest -= 255;
    }
    body += char(rest);
    return CharacterCommand(code, body);
}

std::string Goto(int x, int y) { return Esc("*p" + std::to_string(x) + "x" + std::to_string(y) + "Y"); }

std::string DefineUser(int first, int last, int attribute, const std::vector<int>& columns) {
    std::string s = Esc("&") + '\0' + char(first) + char(last);
    for (int c = first; c <= last; ++c) {
        s += char(attribute);
        // Short lists are filled up with zero columns; entries past the eleventh are dropped.
        for (size_t k = 0; k < 11; ++k) s += char(k < columns.size() ? columns[k] : 0);
    }
    return s;
}

}  // namespace vexmoor
