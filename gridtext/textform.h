// The map as CSV text: one line per square, codes by the names of
// terrain.dat and plants.dat where a name says them exactly, "#n" where none
// does, so that every square of every database reads back byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"
#include "square.h"
#include "tables.h"

namespace vexmoor {

constexpr char CSV_HEADER[] = "x,y,terrain,structure,scouted,item1,item2,item3";
constexpr int CSV_FIELDS = 8;

// "Grid (x 0, y 0, down)": the coordinate system as the map line names it.
std::string SystemText(const XYSys& sys);

// "# vexmoor map 72 x 50, coordinates: Grid (x 0, y 0, down)".
std::string MapLine(int XX, int YY, const XYSys& sys);

// The sizes and coordinate text of a map line; false when `line` is none.
bool ReadMapLine(std::string_view line, int* XX, int* YY, std::string* system);

// A text ready to copy: `len` bytes of `text`, copied as one whole block of
// N bytes and then overwritten from `len` on.
template <size_t N>
struct Slot {
    char text[N - 1];
    uint8_t len;
};
using FieldSlot = Slot<16>;

template <size_t N>
inline char* PutSlot(char* p, const Slot<N>& s) {
    std::memcpy(p, &s, N);
    return p + s.len;
}

// A coordinate's text with the comma after it: "12,".
FieldSlot CoordinateSlot(long v);

// Field texts as read from a CSV line (UTF-8) into codes, by the name
// tables. False with a short reason in *error.
class TextReader {
public:
    explicit TextReader(const NameTables& names);
    bool ReadTerrain(std::string_view text, uint8_t* ter, std::string* error) const;
    bool ReadStructure(std::string_view text, uint8_t* bui, std::string* error) const;
    bool ReadItem(std::string_view text, int16_t* code, std::string* error) const;

private:
    // Names in code page 437 by their bytes: the code, -1 for a name of several.
    std::vector<std::pair<uint64_t, int>> terrain_keys_, structure_keys_, plant_keys_;
};

// The texts of every code, worked out once from the name tables, and their
// reading back.
class TextForm : public TextReader {
public:
    explicit TextForm(const NameTables& names);

    // Plain texts (UTF-8, not quoted), empty for code 0 / no mark.
    std::string Terrain(uint8_t ter) const { return Plain(terrain_[ter], 0); }
    std::string Structure(uint8_t bui) const { return Plain(structure_[bui & ~SCOUTED], 0); }
    std::string Item(int16_t code) const { return Plain(item_[uint16_t(code)], 1); }

    // Writes the line of the square record at `record` (8 bytes as in the
    // database), whose coordinates' slots are `x` and `y`, into p, which has
    // room for LINE_BYTES bytes; returns where the line ends.
    static constexpr size_t LINE_BYTES = 160;
    char* WriteLine(char* p, const FieldSlot& x, const FieldSlot& y, const uint8_t* record) const {
        p = PutSlot(p, x);
        p = PutSlot(p, y);
        p = PutSlot(p, head_[GetLE16(record)]);
        for (int n = 0; n < 3; n++) p = PutSlot(p, item_[GetLE16(record + 2 + 2 * n)]);
        *p++ = '\n';
        return p;
    }

private:
    static std::string Plain(const FieldSlot& s, size_t from);
    std::vector<FieldSlot> terrain_, structure_;  // CSV fields
    std::vector<FieldSlot> item_;                 // CSV fields after their comma
    std::vector<Slot<32>> head_;                  // "terrain,structure,scouted" by ter and bui
};

// UTF-8 text as code page 437 (Cp437ToUtf8, of common/cp437.h, is the way
// there); false when a character has no code page 437 byte (or the text is
// no UTF-8).
bool Utf8ToCp437(std::string_view text, std::string* out);

// A CSV field with RFC 4180 quoting where it needs it.
std::string CsvField(std::string_view text);

// One CSV record as CsvText reads it: the fields as views into the text, or
// into the record's own room for a quoted field that held doubled quotes.
// Nothing is allocated per field; fields are bounded, and only the first
// KEPT are kept (the others are counted).
struct CsvRecord {
    static constexpr size_t FIELD_MAX = 64;
    static constexpr int KEPT = 8;
    enum Fault : uint8_t { none, too_long, not_closed, after_quote };

    int fields = 0;                // the record's fields, however many
    std::string_view field[KEPT];  // the first ones
    long line = 0;                 // the line the record begins on
    Fault fault = none;            // the first thing wrong with it
    int fault_field = 0;           // the field it is in, from 1
    char room[KEPT][FIELD_MAX];

    // "field 3 is too long", "a quoted field is not closed", "text after
    // the closing quote of field 2"; empty for a good record.
    std::string Why() const;
    // A blank line: one empty field.
    bool Blank() const { return fields == 1 && field[0].empty(); }
};

// Reads CSV records (RFC 4180: quoted fields may hold commas, quotes and line
// breaks; lines end in LF or CR LF) from text in memory. A field longer than
// FIELD_MAX is cut and reported, so no line, however long, makes memory grow.
class CsvText {
public:
    // `text` begins at the start of a record on line `line`. Unless `whole`,
    // more text may follow it: a record that does not end within it (a
    // quoted field left open) is then not read, and Cut() says so.
    explicit CsvText(std::string_view text, long line = 1, bool whole = true)
        : text_(text), line_(line), whole_(whole) {}

    // The next record; false at the end of the text. A malformed record (a
    // field too long, an unclosed quote, text after a closing quote) is
    // returned with its fault; the reader is then at the next record.
    bool Next(CsvRecord& r);

    // The next line as it stands, without its line break, when the text
    // goes on with `first`; false otherwise (nothing is read then). Of a line
    // longer than `max` the first `max` bytes are kept and *cut is set.
    bool RawLine(char first, size_t max, std::string* line_text, long* line, bool* cut);

    // The text from the next record on, and going past a line of it the
    // caller has read itself: `bytes` long, its line break included.
    std::string_view Ahead() const { return text_.substr(at_); }
    void SkipLine(size_t bytes) { at_ += bytes, line_++; }

    // Whether Next stopped at a record that goes on past the text.
    bool Cut() const { return cut_; }
    // The number of the line the reader is on, and how far it has read.
    long Line() const { return line_; }
    size_t Offset() const { return at_; }

private:
    bool Plain(CsvRecord& r);
    std::string_view text_;
    size_t at_ = 0;
    long line_;
    bool whole_, cut_ = false;
};

}  // namespace vexmoor
