// The map as CSV text: the record reader alone (held to a plain reader of the
// same rules), read whole and in two pieces as loadgrid's threads read it;
// and loadgrid's checks and writes on a small map, in place, --exact, -k 2
// and --new.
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
const char TERRAIN[] = "5\n.. . ;Unexplored\nFo f ;Forest\nMe m ;Meadow\nMe n ;Again\n\x82, e ;Odd\n"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Reader(text);

    PutFile("terrain.dat", TERRAIN);
    PutFile("plants.dat", PLANTS);
    PutFile("setup.txt", SETUP);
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
