// The map as CSV text: the record reader alone (held to a plain reader of the
// same rules), read whole and in two pieces as loadgrid's threads read it;
// loadgrid's checks and writes on a small map, in place, --exact, -k 2
// and --new; and the input's lines as the squares of a dump, read the quick
// way, field by field, and each listed twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loadgrid.h"
#include "support.h"
#include "textform.h"

using namespace vexmoor;

namespace {

// Names with the troubles a name can bring: a shared one, a comma, a quote,
// a code page 437 letter, a plant named like a number.
const char TERRAIN[] =
    "5\n.. . ;Unexplored\nFo f ;Forest\nMe m ;Meadow\nMe n ;Again\n\x82, e ;Odd\n"
    "3\n  ;None\nVi;Village\n\"T;Tower\n";
const char PLANTS[] = "Oak Ash a,b 12 Ash\n*\n";
const char SETUP[] = "XY: 0 0 DOWN Grid\nXY: 9 5 UP Harbour\n";

struct Seen {
    long line;
    int fields;
    std::vector<std::string> field;
    std::string why;
    bool operator==(const Seen&) const = default;
};

// The records of `text` from `r` on.
void Records(CsvText& r, std::vector<Seen>& out) {
    CsvRecord rec;
    while (r.Next(rec)) {
        Seen s{rec.line, rec.fields, {}, rec.Why()};
        if (rec.fields < 1) Broken("a record without a field");
        for (int n = 0; n < std::min(rec.fields, CsvRecord::KEPT); n++) {
            if (rec.field[n].size() > CsvRecord::FIELD_MAX) Broken("a field past its bound");
            s.field.emplace_back(rec.field[n]);
        }
        out.push_back(std::move(s));
    }
}

// The records as a plain character-by-character reader of the same rules
// gives them, to hold the quick reader to them.
std::vector<Seen> Reference(std::string_view text) {
    std::vector<Seen> out;
    size_t at = 0;
    long line = 1;
    auto get = [&]() -> int {
        if (at >= text.size()) return EOF;
        const int c = uint8_t(text[at++]);
        if (c == '\n') line++;
        return c;
    };
    for (int c; (c = get()) != EOF;) {
        Seen s{line - (c == '\n'), 1, {""}, ""};
        std::string field;
        auto set = [&](const std::string& why) {
            if (s.why.empty()) s.why = why;
        };
        auto add = [&](int ch) {
            if (field.size() < CsvRecord::FIELD_MAX) field.push_back(char(ch));
            else set("field " + std::to_string(s.fields) + " is too long");
        };
        auto end_field = [&]() {
            if (s.fields <= CsvRecord::KEPT) s.field.back() = field;
            field.clear();
        };
        for (;;) {
            if (c == '"' && field.empty()) {
                bool closed = false;
                for (;;) {
                    c = get();
                    if (c == EOF) break;
                    if (c == '"') {
                        c = get();
                        if (c != '"') {
                            closed = true;
                            break;
                        }
                    }
                    add(c);
                }
                if (!closed) {
                    set("a quoted field is not closed");
                    break;
                }
                if (c == '\r') c = get();
                if (c != ',' && c != '\n' && c != EOF) {
                    set("text after the closing quote of field " + std::to_string(s.fields));
                    while (c != '\n' && c != EOF) c = get();
                    break;
                }
            }
            if (c == '\r') {
                const int next = get();
                if (next == '\n' || next == EOF) break;
                add('\r');
                c = next;
                continue;
            }
            if (c == '\n' || c == EOF) break;
            if (c == ',') {
                end_field();
                s.fields++;
                if (s.fields <= CsvRecord::KEPT) s.field.emplace_back();
                c = get();
                continue;
            }
            add(c);
            c = get();
        }
        end_field();
        out.push_back(std::move(s));
    }
    return out;
}

// Read whole, and cut after a line break: the first piece stops where a
// record goes on past it, and reading on from there gives the same records.
void Reader(std::string_view text) {
    CsvText whole(text);
    std::vector<Seen> all, pieces;
    Records(whole, all);
    if (whole.Cut()) Broken("a whole text was cut");
    if (all != Reference(text)) Broken("the reader read other records than the plain reader");
    size_t cut = text.find('\n', text.size() / 2);
    if (cut == std::string_view::npos) return;
    CsvText first(text.substr(0, cut + 1), 1, false);
    Records(first, pieces);
    const size_t from = first.Cut() ? first.Offset() : cut + 1;
    if (!first.Cut() && first.Offset() != cut + 1) Broken("a piece stopped early without saying so");
    CsvText rest(text.substr(from), first.Line());
    Records(rest, pieces);
    if (pieces != all) Broken("the pieces read other records than the whole text");
    if (rest.Line() != whole.Line()) Broken("the pieces counted other lines");
}

std::string ReadBack(const char* name) {
    FILE* f = std::fopen(name, "rb");
    std::string bytes;
    char buf[4096];
    for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    if (f) std::fclose(f);
    return bytes;
}

// What a load of `text` into a fresh copy of `map` gives: its status, the
// map, and its lines on standard output and on standard error.
struct Loaded {
    int status;
    std::string map, out, err;
};

Loaded LoadInto(const std::string& map, const std::string& text, const char* k) {
    PutFile("in.csv", text);
    PutFile("map.dat", map);
    std::fflush(stdout);
    std::fflush(stderr);
    const int kept_out = dup(1), kept_err = dup(2);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600),
              err = open("said.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (kept_out < 0 || kept_err < 0 || out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        Broken("no room for the messages");
    close(out);
    close(err);
    Loaded l{RunTool(RunLoadgrid, {"loadgrid", k, "in.csv", "map.dat"}), "", "", ""};
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(kept_out, 1);
    dup2(kept_err, 2);
    close(kept_out);
    close(kept_err);
    l.map = ReadBack("map.dat");
    l.out = ReadBack("out.txt");
    l.err = ReadBack("said.txt");
    return l;
}

// The input's lines as the last six fields of the lines of a dump of a
// 20 x 8 map, in the map's order, which loadgrid reads without splitting
// them; the same with a 0 before every coordinate's digits, which it reads
// field by field; and, when the first is good, the first with its square
// lines listed twice, out of the map's order. They give the same status,
// the same map and the same count of what changed; the first two, when no
// quote can carry one line's coordinates into another's field, the same
// messages.
void QuickAgrees(std::string_view text, bool harbour) {
    std::vector<std::string_view> tails;
    for (size_t at = 0; at <= text.size() && tails.size() < 80;) {
        const size_t end = std::min(text.find('\n', at), text.size());
        tails.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::string lines[3], squares;
    for (std::string& l : lines) l = harbour ? "# vexmoor map 20 x 8, coordinates: Harbour (x 9, y 5, up)\n" : "";
    for (std::string& l : lines) l += "x,y,terrain,structure,scouted,item1,item2,item3\n";
    for (int i = 0; i < 160; i++) {
        const int X = i / 8 - (harbour ? 9 : 0), Y = harbour ? 5 - i % 8 : i % 8;
        const std::string_view tail = i % 2 ? tails[size_t(i / 2) % tails.size()] : std::string_view("Fo,,*,Oak,,");
        const std::string x = std::to_string(X), y = std::to_string(Y);
        const std::string padded_x = X < 0 ? "-0" + x.substr(1) : "0" + x,
                          padded_y = Y < 0 ? "-0" + y.substr(1) : "0" + y;
        squares += x + "," + y + "," + std::string(tail) + "\n";
        lines[1] += padded_x + "," + padded_y + "," + std::string(tail) + "\n";
    }
    lines[0] += squares;
    lines[2] += squares + squares;
    const std::string map = SmallMap(20, 8);
    const char* k = harbour ? "-k2" : "-k1";
    const Loaded once = LoadInto(map, lines[0], k), padded = LoadInto(map, lines[1], k),
                 twice = LoadInto(map, lines[2], k);
    if (once.status != padded.status)
        Broken("a dump's lines in the map's order were taken otherwise than field by field");
    if (once.map != padded.map) Broken("a dump's lines in the map's order gave other squares than field by field");
    if (once.out != padded.out) Broken("a dump's lines in the map's order counted otherwise than field by field");
    if (text.find('"') == std::string_view::npos && once.err != padded.err)
        Broken("a dump's lines in the map's order gave other messages than field by field");
    // A text that ends inside quotes reads otherwise when it goes on.
    if (once.status == 0 && (twice.status != 0 || once.map != twice.map || once.out != twice.out))
        Broken("squares listed twice were taken otherwise than listed once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Reader(text);

    PutFile("terrain.dat", TERRAIN);
    PutFile("plants.dat", PLANTS);
    PutFile("setup.txt", SETUP);
    QuickAgrees(text, size % 2);
    PutFile("in.csv", text);
    // One way of loading per input, chosen by the input's length.
    const std::string map = SmallMap(20, 8);
    PutFile("map.dat", map);
    std::remove("new.dat");
    const char* modes[] = {"--new", "--exact", "-k2", "--"};
    const char* mode = modes[size % 4];
    const char* db = size % 4 == 0 ? "new.dat" : "map.dat";
    const int status = RunTool(RunLoadgrid, {"loadgrid", mode, "in.csv", db});
    if (status != 0 && status != 1) Broken("loadgrid ended with a status other than 0 or 1");
    if (FileSize("map.dat") != (long long)map.size()) Broken("loadgrid changed the size of the map");
    if (status == 1 && size % 4 == 0 && FileSize("new.dat") >= 0) Broken("a refused --new left a map");
    if (status == 1 && size % 4 != 0 && FileSize("map.dat") == (long long)map.size()) {
        FILE* f = std::fopen("map.dat", "rb");
        std::string back(map.size(), '\0');
        const size_t got = f ? std::fread(back.data(), 1, back.size(), f) : 0;
        if (f) std::fclose(f);
        if (got != map.size() || back != map) Broken("a refused load changed the map");
    }
    return 0;
}
