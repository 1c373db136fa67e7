// The lines of a map's text as loadgrid reads them: the map line and the
// header, then every square line checked against the map, the text read in
// pieces side by side. A dump's usual line is read without splitting it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "square.h"
#include "tables.h"
#include "textform.h"

namespace vexmoor {

// A checked square: its place in the map (x * YY + y) and its bytes.
struct Listed {
    uint32_t index;
    uint8_t bytes[SQUARE_BYTES];
};

// The bad lines of a text: the first few with their numbers, the rest counted.
struct Faults {
    static constexpr size_t SHOWN = 20;
    std::vector<std::pair<long, std::string>> shown{};
    long count = 0;

    // `what` quotes the file: it is kept as one safe line.
    void Add(long line, const std::string& what);
    // Those of a stretch whose lines were counted from `base`.
    void Take(Faults& more, long base);
};

// A stretch of the square lines as it was read: bytes [begin, end) of the
// file, which end the text when `whole`; otherwise a record that runs past
// `end` is left for the stretch after it.
struct Stretch {
    size_t id = 0;  // see ReadSquareLines
    size_t begin = 0, end = 0;
    bool whole = false;
    long line = 0;                 // the line it begins on
    size_t stopped = 0;            // where the reading stopped, from `begin`
    bool cut = false;              // it stopped at a record that runs past `end`
    long lines = 0;                // the line breaks before that
    long squares = 0;              // its good square lines
    bool ordered = true;           // each of its squares after the one before in the map
    uint32_t first = 0, last = 0;  // the map places of its first and last square
    Faults faults{};               // its bad lines, counted from its first (0)
};

// The checks of a text against a map. The map's size comes from the
// database, or, when the text makes a new map, from the text's map line;
// either way every square is checked against it.
class SquareLines {
public:
    SquareLines(const NameTables& names, const CoordSystems& xy, bool create, const MapHeader& h);

    // The map line and the header from the text's start; false with "line N:
    // what is wrong" in *error. Unless `whole`, more of the text follows r's:
    // *more is set, and *error left empty, when the header was not found
    // within r's text.
    bool Head(CsvText& r, bool whole, bool* more, std::string* error);

    // The map's size, once Head has read it for a new map.
    const MapHeader& Map() const { return h_; }

    // The square lines of `text`, which begins at a record, into *squares
    // (in the order of the text), and what the reading gave into *s (all
    // but its id, place and line).
    void Read(std::string_view text, bool whole, std::vector<Listed>* squares, Stretch* s) const;

private:
    struct Memos;
    struct Expected;

    bool MapLineOf(CsvText& r, std::string* error);
    bool Square(const CsvRecord& r, Memos& memo, Listed* out, std::string* error) const;
    void ShowCoordinates();
    void Expect(uint32_t index, Expected* e) const;
    bool Quick(const char* p, const Expected& e, Memos& memo, Listed* out, size_t* bytes) const;

    TextReader form_;
    const CoordSystems& xy_;
    bool create_;
    MapHeader h_;
    // The text of every coordinate with the comma after it, to know the
    // coordinates of a dump's line by a comparison; none when they do not
    // read back as they are written.
    std::vector<FieldSlot> shown_x_, shown_y_;
};

// The square lines of a text file: bytes [from, size) of `fd`, named
// `name`, from line `line` on, as `lines` reads them.
struct SquareText {
    const SquareLines& lines;
    int fd;
    std::string name;
    size_t from, size;
    long line;
};

// Called for each stretch once it is read, with its squares, which it may
// reorder or empty: side by side on the reading threads for the pieces the
// text is cut into (ids 0 to PiecesOf - 1), then, should a record run past
// the end of its piece, on the caller's thread for the stretches read one
// after the other from that record on (the ids after those). False stops
// the reading, with the reason in *error.
using TakeFn = std::function<bool(const Stretch& s, std::vector<Listed>& squares, std::string* error)>;

// The pieces the square lines of a text of `bytes` bytes are read in: the
// text decides them, never the cores.
size_t PiecesOf(size_t bytes);

// Reads the square lines on up to `threads` threads and hands each
// stretch's squares to `take`. *stretches gets the stretches in the text's
// order (the pieces after a record that ran past its piece are left out:
// the stretches read after it hold their lines), their lines counted from
// the file's start; *faults gets their bad lines. False with the reason
// when the text cannot be read or `take` stops the reading.
bool ReadSquareLines(const SquareText& text, int threads, const TakeFn& take, std::vector<Stretch>* stretches,
                     Faults* faults, std::string* error);

// The squares of a stretch read again: the same as the first time.
bool ReadStretch(const SquareText& text, const Stretch& s, std::vector<Listed>* squares, std::string* error);

}  // namespace vexmoor
