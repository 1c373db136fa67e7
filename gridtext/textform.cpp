#include "textform.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "cp437.h"
#include "number.h"
#include "settings.h"
#include "textfile.h"

namespace vexmoor {

namespace {

bool Blank(std::string_view a) { return a.find_first_not_of(' ') == std::string_view::npos; }

// The text of table code `code` among `names`: its abbreviation when that
// names it alone and reads back as it; empty for code 0 without one (an
// empty field is code 0); "#n" for everything else.
std::string CodeText(int code, const std::vector<std::string>& names) {
    if (code < int(names.size())) {
        const std::string& a = names[size_t(code)];
        if (!Blank(a) && a[0] != '#' && std::count(names.begin(), names.end(), a) == 1) return CsvField(Cp437ToUtf8(a));
    }
    return code == 0 ? "" : "#" + std::to_string(code);
}

// `plants` holds the names of plants.dat, so that the usual number texts
// need no look-up to be known to read back as themselves.
std::string ItemCodeText(int16_t code, const NameTables& names, const std::set<std::string>& plants) {
    if (code == 0) return "";
    if (code > 0) {
        std::string t = ItemToText(code, names);
        // A plant with a mark, or a plant named like a number, says another code.
        if (!t.empty() && t[0] != '#' && (!plants.count(t) || TextToItem(t, names) == code))
            return CsvField(Cp437ToUtf8(t));
    }
    return "#" + std::to_string(code);
}

// Quoted texts back to plain ones, for the diff lines.
std::string Unquoted(const std::string& field) {
    if (field.empty() || field[0] != '"') return field;
    std::string plain;
    for (size_t i = 1; i + 1 < field.size(); i++) {
        plain.push_back(field[i]);
        if (field[i] == '"') i++;
    }
    return plain;
}

template <size_t N>
Slot<N> MakeSlot(const std::string& text) {
    Slot<N> s{};
    // Every text of the tables is a few characters; the bound holds the copy.
    size_t n = std::min(text.size(), sizeof s.text);
    std::memcpy(s.text, text.data(), n);
    s.len = uint8_t(n);
    return s;
}

std::vector<std::string> Abbreviations(const char (*table)[3], int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.emplace_back(FieldText(table[i], sizeof table[i]));
    return names;
}

// The one code whose name is `text`; the reason when none or several are.
bool FindName(std::string_view text, const char (*table)[3], int count, const char* what, uint8_t* code,
              std::string* why) {
    std::string cp;
    if (!Utf8ToCp437(text, &cp)) {
        *why = std::string(what) + " '" + std::string(text) + "' is not code page 437 text";
        return false;
    }
    int found = -1, matches = 0;
    for (int i = 0; i < count; i++)
        if (cp == FieldText(table[i], sizeof table[i])) found = i, matches++;
    if (matches == 1) {
        *code = uint8_t(found);
        return true;
    }
    *why = matches == 0 ? "unknown " + std::string(what) + " '" + std::string(text) + "'"
                        : std::string(what) + " '" + std::string(text) + "' names more than one type";
    return false;
}

// "#n" with 0 <= n <= max.
bool ReadNumber(std::string_view text, int max, const char* what, int* value, std::string* why) {
    int16_t v;
    if (!DecimalWhole(text.substr(1), &v) || v < 0 || v > max) {
        *why = std::string(what) + " '" + std::string(text) + "' is not a number from #0 to #" + std::to_string(max);
        return false;
    }
    *value = v;
    return true;
}

// The code page 437 byte of each code point below U+10000, 0 for none.
const std::vector<uint8_t>& Cp437Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(0x10000, 0);
        // Byte 0 shows as a blank too; a blank reads back as the blank.
        for (int c = 255; c >= 1; c--) b[Cp437ToUnicode(uint8_t(c))] = uint8_t(c);
        return b;
    }();
    return bytes;
}

}  // namespace

std::string SystemText(const XYSys& sys) {
    std::string name = Cp437ToUtf8(FieldText(sys.xyname, sizeof sys.xyname));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string text = "(x " + std::to_string(sys.zerox) + ", y " + std::to_string(sys.zeroy) + ", " +
                       (sys.ydir < 0 ? "up" : "down") + ")";
    return name.empty() ? text : name + " " + text;
}

std::string MapLine(int XX, int YY, const XYSys& sys) {
    return "# vexmoor map " + std::to_string(XX) + " x " + std::to_string(YY) + ", coordinates: " + SystemText(sys);
}

bool ReadMapLine(std::string_view line, int* XX, int* YY, std::string* system) {
    constexpr std::string_view head = "# vexmoor map ", mid = ", coordinates: ";
    if (!line.starts_with(head)) return false;
    line.remove_prefix(head.size());
    size_t by = line.find(" x "), comma = line.find(mid);
    if (by == std::string_view::npos || comma == std::string_view::npos || comma < by) return false;
    int16_t w, h;
    if (!DecimalWhole(line.substr(0, by), &w) || !DecimalWhole(line.substr(by + 3, comma - by - 3), &h)) return false;
    *XX = w;
    *YY = h;
    *system = std::string(line.substr(comma + mid.size()));
    return true;
}

TextForm::TextForm(const NameTables& names) : names_(names) {
    const std::vector<std::string> ter = Abbreviations(names.terrain, std::min(names.TERRAIN, TERRAIN_MAX));
    const std::vector<std::string> bui = Abbreviations(names.building, std::min(names.STRUCTURE, STRUCTURE_MAX));
    std::set<std::string> plants;
    for (int k = 0; k < std::min(names.STUFF_NO, STUFF_SLOTS); k++)
        plants.emplace(FieldText(names.stuff[k], sizeof names.stuff[k]));
    for (int c = 0; c < 256; c++) terrain_.push_back(MakeSlot<16>(CodeText(c, ter)));
    // Bit 6 is set by no program; such a byte is said by its number.
    for (int c = 0; c < 128; c++)
        structure_.push_back(MakeSlot<16>(c & 0x40 ? "#" + std::to_string(c) : CodeText(c, bui)));
    item_.reserve(65536);
    for (int c = 0; c < 65536; c++)
        item_.push_back(MakeSlot<16>("," + ItemCodeText(int16_t(uint16_t(c)), names, plants)));
    head_.reserve(65536);
    for (int c = 0; c < 65536; c++) {
        const int ter = c & 0xFF, bui = c >> 8;
        const FieldSlot &t = terrain_[size_t(ter)], &b = structure_[size_t(bui & ~SCOUTED)];
        head_.push_back(MakeSlot<32>(std::string(t.text, t.len) + "," + std::string(b.text, b.len) +
                                     (bui & SCOUTED ? ",*" : ",")));
    }
}

std::string TextForm::Plain(const FieldSlot& s, size_t from) {
    return Unquoted(std::string(s.text + from, s.len - from));
}

FieldSlot CoordinateSlot(long v) { return MakeSlot<16>(std::to_string(v) + ","); }

bool TextForm::ReadTerrain(std::string_view text, uint8_t* ter, std::string* why) const {
    int v = 0;
    if (text.empty()) {
        *ter = 0;
        return true;
    }
    if (text[0] == '#') {
        if (!ReadNumber(text, 255, "terrain", &v, why)) return false;
        *ter = uint8_t(v);
        return true;
    }
    return FindName(text, names_.terrain, std::min(names_.TERRAIN, TERRAIN_MAX), "terrain", ter, why);
}

bool TextForm::ReadStructure(std::string_view text, uint8_t* bui, std::string* why) const {
    int v = 0;
    if (text.empty()) {
        *bui = 0;
        return true;
    }
    if (text[0] == '#') {
        if (!ReadNumber(text, 127, "structure", &v, why)) return false;
        *bui = uint8_t(v);
        return true;
    }
    return FindName(text, names_.building, std::min(names_.STRUCTURE, STRUCTURE_MAX), "structure", bui, why);
}

bool TextForm::ReadItem(std::string_view text, int16_t* code, std::string* why) const {
    if (text.empty()) {
        *code = 0;
        return true;
    }
    if (text[0] == '#') {
        if (DecimalWhole(text.substr(1), code)) return true;
        *why = "item '" + std::string(text) + "' is not a number from #-32768 to #32767";
        return false;
    }
    std::string cp;
    if (!Utf8ToCp437(text, &cp)) {
        *why = "item '" + std::string(text) + "' is not code page 437 text";
        return false;
    }
    for (int k = 0; k < std::min(names_.STUFF_NO, STUFF_SLOTS); k++)
        if (cp == FieldText(names_.stuff[k], sizeof names_.stuff[k])) {
            *code = TextToItem(cp, names_);
            return true;
        }
    // A number, with the mark of a thing known by number or of a structure.
    const int mark = cp[0] == '*' ? STAR_MARK : cp[0] == '!' ? BANG_MARK : 0;
    const std::string_view number = std::string_view(cp).substr(mark ? 1 : 0);
    // A mark takes no sign: "*-5" would say 995, which reads as "995".
    const size_t sign = !mark && number.starts_with('-') ? 1 : 0;
    if (number.size() == sign || number.find_first_not_of("0123456789", sign) != std::string_view::npos) {
        *why = "unknown item '" + std::string(text) + "'";
        return false;
    }
    int16_t n;
    if (!DecimalWhole(number, &n) || n + mark > INT16_MAX) {
        *why = "item '" + std::string(text) + "' does not fit in 16 bits";
        return false;
    }
    *code = int16_t(n + mark);
    return true;
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) AppendUtf8(out, Cp437ToUnicode(c));
    return out;
}

bool Utf8ToCp437(std::string_view text, std::string* out) {
    out->clear();
    const std::vector<uint8_t>& bytes = Cp437Bytes();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = uint8_t(text[i]);
        // Printable ASCII is the same byte in code page 437; its control
        // codes and DEL stand for pictures there and are no text.
        if (c >= 0x20 && c < 0x7F) {
            out->push_back(char(c));
            i++;
            continue;
        }
        // The map of code page 437 is needed below U+10000 only: 2 or 3 bytes,
        // in their shortest form (an overlong form would smuggle in another
        // character, such as "\xC0\xAE" for ".").
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size()) return false;
        char32_t cp = extra == 1 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k <= extra; k++) {
            unsigned char next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < (extra == 1 ? 0x80u : 0x800u)) return false;
        i += size_t(extra) + 1;
        if (!bytes[cp]) return false;
        out->push_back(char(bytes[cp]));
    }
    return true;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q.push_back('"');
        q.push_back(c);
    }
    q.push_back('"');
    return q;
}

int CsvReader::Get() {
    int c = std::getc(f_);
    if (c == '\n') line_++;
    return c;
}

bool CsvReader::RawLine(char first, size_t max, std::string* text, long* line, bool* cut) {
    int c = std::getc(f_);
    if (c != EOF) std::ungetc(c, f_);
    if (c != first) return false;
    *line = line_;
    text->clear();
    *cut = false;
    while ((c = Get()) != EOF && c != '\n') {
        if (text->size() < max) text->push_back(char(c));
        else *cut = true;
    }
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return true;
}

bool CsvReader::Next(std::vector<std::string>& fields, long* line, std::string* why) {
    fields.clear();
    why->clear();
    int c = Get();
    if (c == EOF) return false;
    *line = line_ - (c == '\n');
    fields.emplace_back();
    auto add = [&](int ch) {
        if (fields.back().size() < FIELD_MAX) fields.back().push_back(char(ch));
        else if (why->empty()) *why = "field " + std::to_string(fields.size()) + " is too long";
    };
    for (;;) {
        if (c == '"' && fields.back().empty()) {
            // A quoted field: everything up to the lone closing quote.
            for (;;) {
                c = Get();
                if (c == EOF) {
                    if (why->empty()) *why = "a quoted field is not closed";
                    return true;
                }
                if (c == '"') {
                    c = Get();
                    if (c != '"') break;
                }
                add(c);
            }
            if (c == '\r') c = Get();
            if (c != ',' && c != '\n' && c != EOF) {
                if (why->empty()) *why = "text after the closing quote of field " + std::to_string(fields.size());
                while (c != '\n' && c != EOF) c = Get();
                return true;
            }
        }
        if (c == '\r') {
            int next = Get();
            if (next == '\n' || next == EOF) return true;
            add('\r');
            c = next;
            continue;
        }
        if (c == '\n' || c == EOF) return true;
        if (c == ',') {
            fields.emplace_back();
            c = Get();
            continue;
        }
        add(c);
        c = Get();
    }
}

void CsvReader::Rewind() {
    std::rewind(f_);
    line_ = 1;
}

}  // namespace vexmoor
