#include "keydecode.h"

#include <algorithm>
#include <map>

#include "console.h"
#include "keys.h"

namespace vexmoor {

namespace {

constexpr unsigned char ESC = 27;

// Every key with its terminfo capability and the forms terminals send for it
// without being asked: xterm in normal and keypad mode, tmux, rxvt, the Linux
// console. Scan codes are those of the PC BIOS.
struct KeyRow {
    int key;
    const char* capability;
    const char* forms[4];
};

const KeyRow kKeyRows[] = {
    {ExtendedKey(SCAN_F1), "kf1", {"\033OP", "\033[11~", "\033[[A"}},
    {ExtendedKey(60), "kf2", {"\033OQ", "\033[12~", "\033[[B"}},
    {ExtendedKey(61), "kf3", {"\033OR", "\033[13~", "\033[[C"}},
    {ExtendedKey(62), "kf4", {"\033OS", "\033[14~", "\033[[D"}},
    {ExtendedKey(63), "kf5", {"\033[15~", "\033[[E"}},
    {ExtendedKey(64), "kf6", {"\033[17~"}},
    {ExtendedKey(65), "kf7", {"\033[18~"}},
    {ExtendedKey(66), "kf8", {"\033[19~"}},
    {ExtendedKey(67), "kf9", {"\033[20~"}},
    {ExtendedKey(68), "kf10", {"\033[21~"}},
    {ExtendedKey(133), "kf11", {"\033[23~"}},
    {ExtendedKey(134), "kf12", {"\033[24~"}},
    {ExtendedKey(SCAN_HOME), "khome", {"\033[H", "\033OH", "\033[1~", "\033[7~"}},
    {ExtendedKey(SCAN_END), "kend", {"\033[F", "\033OF", "\033[4~", "\033[8~"}},
    {ExtendedKey(SCAN_PGUP), "kpp", {"\033[5~"}},
    {ExtendedKey(SCAN_PGDN), "knp", {"\033[6~"}},
    {ExtendedKey(SCAN_UP), "kcuu1", {"\033[A", "\033OA"}},
    {ExtendedKey(SCAN_DOWN), "kcud1", {"\033[B", "\033OB"}},
    {ExtendedKey(SCAN_RIGHT), "kcuf1", {"\033[C", "\033OC"}},
    {ExtendedKey(SCAN_LEFT), "kcub1", {"\033[D", "\033OD"}},
    {ExtendedKey(SCAN_INS), "kich1", {"\033[2~"}},
    {ExtendedKey(SCAN_DEL), "kdch1", {"\033[3~"}},
    {ExtendedKey(SCAN_CTRL_LEFT), "kLFT5", {"\033[1;5D", "\033Od"}},
    {ExtendedKey(SCAN_CTRL_RIGHT), "kRIT5", {"\033[1;5C", "\033Oc"}},
    {ExtendedKey(SCAN_CTRL_UP), "kUP5", {"\033[1;5A", "\033Oa"}},
    {ExtendedKey(SCAN_CTRL_DOWN), "kDN5", {"\033[1;5B", "\033Ob"}},
    {ExtendedKey(119), "kHOM5", {"\033[1;5H", "\033[7^"}},  // Ctrl-Home
    {ExtendedKey(117), "kEND5", {"\033[1;5F", "\033[8^"}},  // Ctrl-End
    {ExtendedKey(132), "kPRV5", {"\033[5;5~", "\033[5^"}},  // Ctrl-PgUp
    {ExtendedKey(118), "kNXT5", {"\033[6;5~", "\033[6^"}},  // Ctrl-PgDn
    {ExtendedKey(15), "kcbt", {"\033[Z"}},                  // Shift-Tab
    {KEY_BACKSPACE_CODE, "kbs", {"\x7f"}},
    {KEY_ENTER_CODE, "kent", {"\033OM"}},  // keypad Enter
};

// Scan codes of the letter keys a to z, which Alt turns into extended keys.
const unsigned char kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr DecodedKey kWait{0, -1};

int AltKey(unsigned char c) {
    if (c >= 'a' && c <= 'z') return ExtendedKey(kLetterScan[c - 'a']);
    if (c >= 'A' && c <= 'Z') return ExtendedKey(kLetterScan[c - 'A']);
    if (c >= '1' && c <= '9') return ExtendedKey(120 + (c - '1'));
    if (c == '0') return ExtendedKey(129);
    return -1;
}

// The longest table entry that begins the input; waits instead when the
// input could still become a longer entry.
bool MatchTable(const KeyTable& table, std::string_view in, bool more, DecodedKey& out) {
    const KeySequence* best = nullptr;
    bool longer = false;
    for (const KeySequence& e : table) {
        if (e.bytes.empty()) continue;
        if (in.starts_with(e.bytes)) {
            if (!best || e.bytes.size() > best->bytes.size()) best = &e;
        } else if (std::string_view(e.bytes).starts_with(in)) {
            longer = true;
        }
    }
    if (longer && more) {
        out = kWait;
        return true;
    }
    if (!best) return false;
    out = DecodedKey{best->bytes.size(), best->key};
    return true;
}

// A control sequence nobody knows is dropped whole rather than typed.
DecodedKey UnknownCsi(std::string_view in, bool more) {
    if (in.size() > 2 && in[2] == '[') {  // Linux console function keys: one more byte
        if (in.size() >= 4) return {4, -1};
        return more ? kWait : DecodedKey{in.size(), -1};
    }
    size_t i = 2;
    while (i < in.size() && (unsigned char)in[i] >= 0x20 && (unsigned char)in[i] <= 0x3F) i++;
    if (i < in.size()) {
        unsigned char f = in[i];
        return f >= 0x40 && f <= 0x7E ? DecodedKey{i + 1, -1} : DecodedKey{i, -1};
    }
    if (more) return kWait;
    return in.size() == 2 ? DecodedKey{1, ESC} : DecodedKey{in.size(), -1};
}

// ESC [ < b ; x ; y and M (pressed, or moved while held) or m (released).
DecodedKey MouseReport(std::string_view in, bool more) {
    int field[3] = {0, 0, 0}, n = 0;
    for (size_t i = 3; i < in.size(); i++) {
        const char c = in[i];
        if (c >= '0' && c <= '9') {
            field[n] = std::min(field[n] * 10 + (c - '0'), 9999);
        } else if (c == ';' && n < 2) {
            n++;
        } else if ((c == 'M' || c == 'm') && n == 2) {
            const int b = field[0], col = field[1], line = field[2];
            const bool first = (b & ~32) == 0, moved = (b & 32) != 0;
            if (!first || col < 1 || line < 1 || col > 1023 || line > 1023) return {i + 1, -1};
            const int kind = c == 'm' ? 3 : moved ? 2 : 1;
            return {i + 1, MouseKey(kind, col, line)};
        } else {
            return {i, -1};
        }
    }
    return more ? kWait : DecodedKey{in.size(), -1};
}

DecodedKey EscapeKey(std::string_view in, bool more) {
    if (in.size() == 1) return more ? kWait : DecodedKey{1, ESC};
    unsigned char next = in[1];
    if (next == '[' && in.size() >= 3 && in[2] == '<') return MouseReport(in, more);
    if (next == '[') return UnknownCsi(in, more);
    if (next == 'O' && in.size() >= 3) return {3, -1};
    int alt = AltKey(next);
    if (alt >= 0) return {2, alt};
    return {1, ESC};  // Esc alone; what follows is a key of its own
}

// Length of the UTF-8 character a lead byte starts, 0 if it starts none.
size_t Utf8Length(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

DecodedKey HighByte(std::string_view in, bool more, bool utf8) {
    unsigned char b = in[0];
    if (utf8) {
        size_t len = Utf8Length(b);
        size_t have = 1;
        while (len && have < len && have < in.size() && ((unsigned char)in[have] & 0xC0) == 0x80) have++;
        if (len && have == len) {
            char32_t cp = b & (0xFF >> (len + 1));
            for (size_t i = 1; i < len; i++) cp = (cp << 6) | ((unsigned char)in[i] & 0x3F);
            static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp >= kMin[len]) return {len, UnicodeToCp437(cp)};
        } else if (len && have == in.size() && more) {
            return kWait;
        }
    }
    int alt = AltKey(b & 0x7F);
    return {1, alt};
}

}  // namespace

KeyTable MakeKeyTable(const char* (*lookup)(const char* capability)) {
    KeyTable table;
    if (lookup)
        for (const KeyRow& row : kKeyRows)
            if (const char* s = lookup(row.capability); s && *s) table.push_back({s, row.key});
    for (const KeyRow& row : kKeyRows)
        for (const char* form : row.forms)
            if (form) table.push_back({form, row.key});
    return table;
}

DecodedKey DecodeKey(const KeyTable& table, std::string_view input, bool more_may_follow, bool utf8) {
    if (input.empty()) return kWait;
    DecodedKey out;
    if (MatchTable(table, input, more_may_follow, out)) return out;
    unsigned char b = input[0];
    if (b == ESC) return EscapeKey(input, more_may_follow);
    // A lone 0 would turn the next key's first byte into a scan code.
    if (b == 0) return {1, ExtendedKey(SCAN_NUL)};
    if (b < 0x80) return {1, b};
    return HighByte(input, more_may_follow, utf8);
}

int UnicodeToCp437(char32_t cp) {
    if (cp < 0x80) return int(cp);
    static const std::map<char32_t, int> reverse = [] {
        std::map<char32_t, int> m;
        for (int c = 1; c < 256; c++)
            if (Cp437ToUnicode((unsigned char)c) >= 0x80) m.emplace(Cp437ToUnicode((unsigned char)c), c);
        return m;
    }();
    auto it = reverse.find(cp);
    return it == reverse.end() ? -1 : it->second;
}

}  // namespace vexmoor
