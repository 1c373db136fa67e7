#include "gridargs.h"

#include "number.h"

namespace vexmoor {

bool ReadGridArgs(int argc, char** argv, std::string_view options, GridArgs& a) {
    auto takes = [&](char c) { return options.find(c) != std::string_view::npos; };
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        auto number = [&](int* v) { return ++i < argc && DecimalWhole(argv[i], v); };
        if (arg == "-k" && takes('k')) {
            if (!number(&a.k)) return false;
        } else if (arg == "-b" && takes('b')) {
            a.block = true;
            if (!number(&a.X) || !number(&a.Y) || !number(&a.W) || !number(&a.H)) return false;
        } else if (arg == "--all" && takes('a')) {
            a.all = true;
        } else if (arg == "--new" && takes('n')) {
            a.create = true;
        } else if (arg == "-o" && takes('o')) {
            if (++i == argc) return false;
            a.out = argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            a.names.emplace_back(arg);
        }
    }
    return true;
}

}  // namespace vexmoor
