/*
 * Turns a program's option letters into the tables getopt reads, so that programs with different
 * options share one parser. ReadOptions hands each option it finds to TakeGridOption, which stores
 * the value in the GridArgs, and gathers the names there too. The names are counted only after the
 * options have parsed without ending the run.
 */
#include "gridargs.h"

#include <getopt.h>

#include "number.h"

namespace vexmoor {

namespace {

// Above every char value, so that no long option collides with a short option's letter.
constexpr int ALL = 256, NEW = 257, EXACT = 258, TEXTCONV = 259;  // long options only

bool TakeGridOption(int argc, char** argv, int option, const char* arg, GridArgs& a, std::string* error) {
    switch (option) {
    case 'k':
        if (DecimalWhole(arg, &a.k)) return true;
        *error = std::string("Bad -k: '") + arg + "'";
        return false;
    case 'b': {
        // Four numbers: getopt gives the first, the other three follow it.
        std::vector<const char*> rest;
        a.block = true;
        // For -b 2 3 10 5, arg is "2" and rest becomes "3", "10", "5"; && keeps rest from being
        // indexed when MoreWords fails.
        bool ok = MoreWords(argc, argv, 3, &rest) && DecimalWhole(arg, &a.X) && DecimalWhole(rest[0], &a.Y) &&
                  DecimalWhole(rest[1], &a.W) && DecimalWhole(rest[2], &a.H);
        if (!ok) *error = "Bad -b: X Y W H are four whole numbers";
        return ok;
    }
    case ALL: a.all = true; return true;
    case NEW: a.create = true; return true;
    case EXACT: a.exact = true; return true;
    case TEXTCONV: a.textconv = true; return true;
    // Only the pointer is kept, so the argument's text must outlive the GridArgs.
    case 'o': a.out = arg; return true;
    }
    return true;
}

}  // namespace

int ReadGridArgs(int argc, char** argv, const About& about, std::string_view options, const GridNames& names,
                 GridArgs& a) {
    auto takes = [&](char c) { return options.find(c) != std::string_view::npos; };
    std::string shorts;
    // The colon tells getopt that a value follows: "kne" gives "k:", "kbaonet" gives "k:b:o:".
    for (char c : {'k', 'b', 'o'})
        if (takes(c)) shorts += std::string(1, c) + ":";
    std::vector<option> longs;
    if (takes('a')) longs.push_back({"all", no_argument, nullptr, ALL});
    if (takes('n')) longs.push_back({"new", no_argument, nullptr, NEW});
    if (takes('e')) longs.push_back({"exact", no_argument, nullptr, EXACT});
    if (takes('t')) longs.push_back({"textconv", no_argument, nullptr, TEXTCONV});
    // getopt_long finds the end of the table by this all-zero entry.
    longs.push_back({});
    int status = ReadOptions(
        argc, argv, about, shorts.c_str(), longs.data(),
        [&](int option, const char* arg, std::string* error) {
            return TakeGridOption(argc, argv, option, arg, a, error);
        },
        &a.names);
    if (status >= 0) return status;
    if (a.names.size() > names.most)
        return UsageError(about.program, "Too many arguments: '" + a.names[names.most] + "'");
    if (a.names.size() < names.least) return UsageError(about.program, names.missing);
    return -1;
}

}  // namespace vexmoor
