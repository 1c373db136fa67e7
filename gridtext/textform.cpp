#include "textform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "cp437.h"
#include "number.h"
#include "settings.h"
#include "textfile.h"

namespace vexmoor {

namespace {

// The text of table code `code` among `names`: its abbreviation when that
// names it alone and reads back as it; empty for code 0 without one (an
// empty field is code 0); "#n" for everything else.
std::string CodeText(int code, const std::vector<std::string>& names) {
    if (code < int(names.size())) {
        const std::string& a = names[size_t(code)];
        if (!AllBlanks(a) && a[0] != '#' && std::count(names.begin(), names.end(), a) == 1)
            return CsvField(Cp437ToUtf8(a));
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

// A name of at most 7 bytes as one number: its length and its bytes.
bool NameKey(std::string_view cp, uint64_t* key) {
    if (cp.size() > 7) return false;
    uint64_t k = cp.size();
    for (size_t i = 0; i < cp.size(); i++) k |= uint64_t(uint8_t(cp[i])) << (8 * (i + 1));
    *key = k;
    return true;
}

// The names of a table by key, sorted; a name of several codes says -1.
std::vector<std::pair<uint64_t, int>> NameKeys(const char (*table)[3], int count) {
    std::vector<std::pair<uint64_t, int>> keys;
    for (int i = 0; i < count; i++) {
        uint64_t key = 0;
        NameKey(FieldText(table[i], sizeof table[i]), &key);
        keys.emplace_back(key, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<uint64_t, int>> unique;
    for (const auto& k : keys) {
        if (!unique.empty() && unique.back().first == k.first) unique.back().second = -1;
        else unique.push_back(k);
    }
    return unique;
}

// The value of `cp` among `keys`; false when it is none of them.
bool FindKey(const std::vector<std::pair<uint64_t, int>>& keys, std::string_view cp, int* value) {
    uint64_t key;
    if (!NameKey(cp, &key)) return false;
    auto at = std::lower_bound(keys.begin(), keys.end(), key, [](const auto& a, uint64_t k) { return a.first < k; });
    if (at == keys.end() || at->first != key) return false;
    *value = at->second;
    return true;
}

// `text` in code page 437: the text itself when it is printable ASCII (the
// same bytes there), else converted into *room. False when it is no code
// page 437 text.
bool InCp437(std::string_view text, std::string* room, std::string_view* cp) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        *cp = text;
        return true;
    }
    if (!Utf8ToCp437(text, room)) return false;
    *cp = *room;
    return true;
}

// The one code whose name is `text`; the reason when none or several are.
bool FindName(std::string_view text, const std::vector<std::pair<uint64_t, int>>& keys, const char* what, uint8_t* code,
              std::string* error) {
    std::string room;
    std::string_view cp;
    if (!InCp437(text, &room, &cp)) {
        *error = std::string(what) + " '" + std::string(text) + "' is not code page 437 text";
        return false;
    }
    int found = 0;
    if (FindKey(keys, cp, &found) && found >= 0) {
        *code = uint8_t(found);
        return true;
    }
    *error = found == 0 ? "unknown " + std::string(what) + " '" + std::string(text) + "'"
                        : std::string(what) + " '" + std::string(text) + "' names more than one type";
    return false;
}

// "#n" with 0 <= n <= max.
bool ReadNumber(std::string_view text, int max, const char* what, int* value, std::string* error) {
    int16_t v;
    if (!DecimalWhole(text.substr(1), &v) || v < 0 || v > max) {
        *error = std::string(what) + " '" + std::string(text) + "' is not a number from #0 to #" + std::to_string(max);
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

TextReader::TextReader(const NameTables& names)
    : terrain_keys_(NameKeys(names.terrain, std::min(names.TERRAIN, TERRAIN_MAX))),
      structure_keys_(NameKeys(names.building, std::min(names.STRUCTURE, STRUCTURE_MAX))) {
    for (int k = 0; k < std::min(names.STUFF_NO, STUFF_SLOTS); k++) {
        const std::string_view plant = FieldText(names.stuff[k], sizeof names.stuff[k]);
        uint64_t key = 0;
        if (NameKey(plant, &key)) plant_keys_.emplace_back(key, TextToItem(plant, names));
    }
    // A plant named twice reads as the last of its codes, as TextToItem says.
    std::sort(plant_keys_.begin(), plant_keys_.end());
    plant_keys_.erase(std::unique(plant_keys_.begin(), plant_keys_.end()), plant_keys_.end());
}

TextForm::TextForm(const NameTables& names) : TextReader(names) {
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
        head_.push_back(
            MakeSlot<32>(std::string(t.text, t.len) + "," + std::string(b.text, b.len) + (bui & SCOUTED ? ",*" : ",")));
    }
}

std::string TextForm::Plain(const FieldSlot& s, size_t from) {
    return Unquoted(std::string(s.text + from, s.len - from));
}

FieldSlot CoordinateSlot(long v) { return MakeSlot<16>(std::to_string(v) + ","); }

bool TextReader::ReadTerrain(std::string_view text, uint8_t* ter, std::string* error) const {
    int v = 0;
    if (text.empty()) {
        *ter = 0;
        return true;
    }
    if (text[0] == '#') {
        if (!ReadNumber(text, 255, "terrain", &v, error)) return false;
        *ter = uint8_t(v);
        return true;
    }
    return FindName(text, terrain_keys_, "terrain", ter, error);
}

bool TextReader::ReadStructure(std::string_view text, uint8_t* bui, std::string* error) const {
    int v = 0;
    if (text.empty()) {
        *bui = 0;
        return true;
    }
    if (text[0] == '#') {
        if (!ReadNumber(text, 127, "structure", &v, error)) return false;
        *bui = uint8_t(v);
        return true;
    }
    return FindName(text, structure_keys_, "structure", bui, error);
}

bool TextReader::ReadItem(std::string_view text, int16_t* code, std::string* error) const {
    if (text.empty()) {
        *code = 0;
        return true;
    }
    if (text[0] == '#') {
        if (DecimalWhole(text.substr(1), code)) return true;
        *error = "item '" + std::string(text) + "' is not a number from #-32768 to #32767";
        return false;
    }
    std::string room;
    std::string_view cp;
    if (!InCp437(text, &room, &cp)) {
        *error = "item '" + std::string(text) + "' is not code page 437 text";
        return false;
    }
    int plant = 0;
    if (FindKey(plant_keys_, cp, &plant)) {
        *code = int16_t(plant);
        return true;
    }
    // A number, with the mark of a thing known by number or of a structure.
    const int mark = cp[0] == '*' ? STAR_MARK : cp[0] == '!' ? BANG_MARK : 0;
    const std::string_view number = cp.substr(mark ? 1 : 0);
    // A mark takes no sign: "*-5" would say 995, which reads as "995".
    const size_t sign = !mark && number.starts_with('-') ? 1 : 0;
    if (number.size() == sign ||
        !std::all_of(number.begin() + long(sign), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        *error = "unknown item '" + std::string(text) + "'";
        return false;
    }
    int16_t n;
    if (!DecimalWhole(number, &n) || n + mark > INT16_MAX) {
        *error = "item '" + std::string(text) + "' does not fit in 16 bits";
        return false;
    }
    *code = int16_t(n + mark);
    return true;
}

bool Utf8ToCp437(std::string_view text, std::string* out) {
    const std::vector<uint8_t>& bytes = Cp437Bytes();
    out->resize(text.size());  // never more bytes than the text has
    char* o = out->data();
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = uint8_t(text[i]);
        // Printable ASCII is the same byte in code page 437; its control
        // codes and DEL stand for pictures there and are no text.
        if (c >= 0x20 && c < 0x7F) {
            o[n++] = char(c);
            i++;
            continue;
        }
        // The map of code page 437 is needed below U+10000 only: 2 or 3 bytes,
        // in their shortest form (an overlong form would smuggle in another
        // character, such as "\xC0\xAE" for ".").
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size()) return out->clear(), false;
        char32_t cp = extra == 1 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k <= extra; k++) {
            unsigned char next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return out->clear(), false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < (extra == 1 ? 0x80u : 0x800u) || !bytes[cp]) return out->clear(), false;
        i += size_t(extra) + 1;
        o[n++] = char(bytes[cp]);
    }
    out->resize(n);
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

std::string CsvRecord::Why() const {
    switch (fault) {
    case too_long: return "field " + std::to_string(fault_field) + " is too long";
    case not_closed: return "a quoted field is not closed";
    case after_quote: return "text after the closing quote of field " + std::to_string(fault_field);
    case none: break;
    }
    return "";
}

bool CsvText::RawLine(char first, size_t max, std::string* line_text, long* line, bool* cut) {
    if (at_ >= text_.size() || text_[at_] != first) return false;
    *line = line_;
    size_t end = text_.find('\n', at_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    *cut = stop - at_ > max;
    std::string_view kept = text_.substr(at_, std::min(stop - at_, max));
    if (!kept.empty() && kept.back() == '\r') kept.remove_suffix(1);
    line_text->assign(kept);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    if (end != std::string_view::npos) line_++;
    return true;
}

namespace {

// The bytes that end a plain field, or stop the quick reading of a record.
constexpr std::array<uint8_t, 256> STOPS = [] {
    std::array<uint8_t, 256> k{};
    k[','] = 1, k['\n'] = 2, k['"'] = 3;
    return k;
}();

}  // namespace

// The usual record: no quote in it, and its line break (or the end of the
// whole text) after it. False, having read nothing, for any other.
bool CsvText::Plain(CsvRecord& r) {
    const char* t = text_.data();
    const size_t size = text_.size();
    size_t q = at_, begin = at_;
    int k = 0;
    CsvRecord::Fault fault = CsvRecord::none;
    int fault_field = 0;
    for (;; q++) {
        uint8_t stop = q < size ? STOPS[uint8_t(t[q])] : 2;
        if (!stop) continue;
        if (stop == 3 || (q == size && !whole_)) return false;
        size_t end = q;
        if (stop == 2 && end > begin && t[end - 1] == '\r') end--;  // CR LF, or a CR at the end
        if (end - begin > CsvRecord::FIELD_MAX && fault == CsvRecord::none)
            fault = CsvRecord::too_long, fault_field = k + 1;
        if (k < CsvRecord::KEPT) r.field[k] = std::string_view(t + begin, std::min(end - begin, CsvRecord::FIELD_MAX));
        k++;
        begin = q + 1;
        if (stop == 2) break;
    }
    r.fields = k;
    r.line = line_;
    r.fault = fault;
    r.fault_field = fault_field;
    if (q < size) line_++;
    at_ = std::min(q + 1, size);
    return true;
}

bool CsvText::Next(CsvRecord& r) {
    const size_t size = text_.size();
    if (at_ >= size) return false;
    if (Plain(r)) return true;
    const char* t = text_.data();
    size_t p = at_;
    long lines = 0;  // line breaks read
    r.fields = 0;
    r.line = line_;
    r.fault = CsvRecord::none;
    auto fault = [&r](CsvRecord::Fault f) {
        if (r.fault == CsvRecord::none) r.fault = f, r.fault_field = r.fields;
    };
    for (;;) {
        // A field begins at p.
        const int k = r.fields++;
        if (p < size && t[p] == '"') {
            // A quoted field: everything up to the lone closing quote, a
            // doubled quote read as one. Its content lies between the quotes
            // as it is unless it holds a doubled quote; then it is copied.
            const size_t open = p;
            size_t q = p + 1, len = 0;
            bool copied = false, closed = false;
            char* room = k < CsvRecord::KEPT ? r.room[k] : nullptr;
            for (;;) {
                const char* quote = static_cast<const char*>(std::memchr(t + q, '"', size - q));
                const size_t stop = quote ? size_t(quote - t) : size;
                lines += std::count(t + q, t + stop, '\n');
                if (copied && room && len < CsvRecord::FIELD_MAX)
                    std::memcpy(room + len, t + q, std::min(stop - q, CsvRecord::FIELD_MAX - len));
                len += stop - q;
                if (!quote) break;
                if (stop + 1 < size && t[stop + 1] == '"') {
                    if (!copied && room) std::memcpy(room, t + open + 1, std::min(len, CsvRecord::FIELD_MAX));
                    copied = copied || room;
                    if (room && len < CsvRecord::FIELD_MAX) room[len] = '"';
                    len++;
                    q = stop + 2;
                    continue;
                }
                p = stop + 1;
                closed = true;
                break;
            }
            if (!closed && !whole_) return cut_ = true, false;
            if (len > CsvRecord::FIELD_MAX) fault(CsvRecord::too_long);
            if (room) r.field[k] = std::string_view(copied ? room : t + open + 1, std::min(len, CsvRecord::FIELD_MAX));
            if (!closed) {
                fault(CsvRecord::not_closed);
                p = size;
                break;
            }
            if (p < size && t[p] == '\r') p++;
            if (p >= size) {
                if (!whole_) return cut_ = true, false;
                break;
            }
            const char c = t[p];
            if (c != ',' && c != '\n') {
                fault(CsvRecord::after_quote);
                const char* nl = static_cast<const char*>(std::memchr(t + p, '\n', size - p));
                if (!nl && !whole_) return cut_ = true, false;
                p = nl ? size_t(nl - t) + 1 : size;
                lines += nl != nullptr;
                break;
            }
            p++;
            if (c == '\n') {
                lines++;
                break;
            }
            continue;  // a comma: the next field
        }
        // A plain field: up to a comma or the line's end; a CR before the
        // line break (or the end of the text) belongs to the line break.
        const size_t begin = p;
        while (p < size && t[p] != ',' && t[p] != '\n') p++;
        size_t end = p;
        const bool last = p >= size || t[p] == '\n';
        if (last && end > begin && t[end - 1] == '\r') end--;
        if (end - begin > CsvRecord::FIELD_MAX) fault(CsvRecord::too_long);
        if (k < CsvRecord::KEPT) r.field[k] = std::string_view(t + begin, std::min(end - begin, CsvRecord::FIELD_MAX));
        if (p >= size) {
            if (!whole_) return cut_ = true, false;
            break;
        }
        p++;
        if (last) {
            lines++;
            break;
        }
    }
    at_ = p;
    line_ += lines;
    return true;
}

}  // namespace vexmoor
