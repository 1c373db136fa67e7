/*
 * Turns text into quoted JSON strings, byte by byte, through one escaper that takes code points.
 */
#include "json.h"

#include <cstdio>

#include "cp437.h"

namespace vexmoor {

namespace {

void Escape(std::string& out, char32_t u) {
    if (u == '"' || u == '\\') {
        out += '\\';
        out += char(u);
    } else if (u < 0x20 || u == 0x7F) {
        // Six characters and the null fit, as u is at most 0x7F here.
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(u));
        out += esc;
    } else {
        AppendUtf8(out, u);
    }
}

}  // namespace

std::string JsonCp437(std::string_view text) {
    std::string out = "\"";
    for (char c : text) Escape(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
    return out + "\"";
}

std::string JsonBytes(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        // Appended raw, since Escape would encode each byte of a multi-byte UTF-8 character
        // separately.
        if (b >= 0x80) out += c;
        else Escape(out, b);
    }
    return out + "\"";
}

}  // namespace vexmoor
