#include "cli.h"

#include <cstdio>
#include <cstring>

namespace vexmoor {

namespace {

constexpr int VERSION_OPTION = 0x10000;  // beyond every short letter and every program's own long value

void WriteFlushed(FILE* f, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

// The option word as the user typed it, without an attached "=value".
std::string OptionWord(const char* word) {
    std::string w = word;
    return w.substr(0, w.find('='));
}

// What getopt_long's '?' or ':' means, in words. `word` is the command
// line's word in which it stopped.
std::string OptionProblem(int answer, int letter, const char* word) {
    const bool long_form = std::strncmp(word, "--", 2) == 0;
    const std::string name = long_form ? OptionWord(word) : std::string("-") + char(letter);
    if (answer == ':') return "Option '" + name + "' needs a value";
    if (long_form && letter != 0) return "Option '" + name + "' takes no value";
    return "Unrecognized option: '" + name + "'";
}

}  // namespace

void PrintHelp(const About& about) {
    std::string text = std::string(about.usage) + ABOUT_OPTIONS;
    if (*about.after) text += std::string("\n") + about.after;
    WriteFlushed(stdout, text);
}

void PrintVersion(const char* program) {
    WriteFlushed(stdout, std::string(program) + " (Vexmoor map suite) " VEXMOOR_VERSION "\n");
}

bool AnswerAbout(int argc, char** argv, const About& about) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintHelp(about);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion(about.program);
    } else {
        return false;
    }
    return true;
}

std::string SafeLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = uint8_t(text[i]);
        if (c < 0x80) {
            line.push_back(c < 0x20 || c == 0x7F ? '?' : char(c));
            i++;
            continue;
        }
        // A whole UTF-8 sequence in its shortest form, or one '?' for its lead byte.
        const int extra = c >= 0xC2 && c <= 0xDF ? 1 : (c & 0xF0) == 0xE0 ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        char32_t cp = c & (0x3F >> extra);
        int k = 1;
        for (; k <= extra && i + size_t(k) < text.size() && (uint8_t(text[i + size_t(k)]) & 0xC0) == 0x80; k++)
            cp = (cp << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        const bool whole = extra > 0 && k == extra + 1 && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!whole) {
            line.push_back('?');
            i++;
            continue;
        }
        if (cp < 0xA0) line.push_back('?');  // U+0080 to U+009F are the C1 codes
        else line.append(text.substr(i, size_t(extra) + 1));
        i += size_t(extra) + 1;
    }
    return line;
}

void Complain(const char* program, const std::string& text) {
    std::fflush(stdout);
    WriteFlushed(stderr, std::string(program) + ": " + SafeLine(text) + "\n");
}

std::string LineOf(const std::string& message) {
    size_t first = message.find_first_not_of('\n'), last = message.find_last_not_of('\n');
    return first == std::string::npos ? "" : message.substr(first, last - first + 1);
}

int FailedRun(const char* program, const std::string& text) {
    Complain(program, text);
    return 1;
}

int UsageError(const char* program, const std::string& text) {
    Complain(program, text);
    WriteFlushed(stderr, std::string("Try '") + program + " --help' for more information.\n");
    return 2;
}

int ReadOptions(int argc, char** argv, const About& about, const char* shorts, const option* longs,
                const OptionFn& take, std::vector<std::string>* operands) {
    // ':' first: a missing value is told apart from an unknown option, and
    // getopt itself says nothing (its words would name argv[0], a path).
    const std::string letters = std::string(":") + shorts + "h";
    std::vector<option> table;
    for (const option* o = longs; o && o->name; o++) table.push_back(*o);
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"version", no_argument, nullptr, VERSION_OPTION});
    table.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 0;  // a whole new reading, as for a program of its own
    for (;;) {
        const int previous = optind > 0 ? optind : 1;
        const int answer = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr);
        if (answer == -1) break;
        if (answer == 'h') {
            PrintHelp(about);
            return 0;
        }
        if (answer == VERSION_OPTION) {
            PrintVersion(about.program);
            return 0;
        }
        if (answer == '?' || answer == ':') {
            // The word it stopped in: the one before optind, unless more
            // letters of a group of short options wait in it.
            const char* word = argv[optind > previous ? optind - 1 : optind];
            return UsageError(about.program, OptionProblem(answer, optopt, word));
        }
        std::string error;
        if (!take(answer, optarg, &error)) return UsageError(about.program, error);
    }
    operands->assign(argv + optind, argv + argc);
    return -1;
}

bool MoreWords(int argc, char** argv, int n, std::vector<const char*>* words) {
    if (argc - optind < n) return false;
    words->assign(argv + optind, argv + optind + n);
    optind += n;
    return true;
}

}  // namespace vexmoor
