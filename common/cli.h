// What every program of the suite says on its command line: --help (or -h)
// and --version, and the one voice of the programs this suite adds: their
// options read by getopt_long, errors as "program: text" on standard error,
// usage errors with status 2 and a line pointing at --help.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef VEXMOOR_VERSION
#error "VEXMOOR_VERSION comes from the build"
#endif

namespace vexmoor {

// A program as its --help shows it. The help is `usage` (the synopsis, what
// the program does and its own option lines), the lines of -h, --help and
// --version, and `after` (keys, an example, the man page) when given. Every
// line stays within 80 columns; the options' texts begin in column 26.
struct About {
    const char* program;
    const char* usage;
    const char* after = "";
};

// The option lines every help shows below the program's own.
constexpr char ABOUT_OPTIONS[] =
    "  -h, --help             show this help and end\n"
    "      --version          show the version and end\n";

// The help, or "program (Vexmoor map suite) VERSION", on standard output.
void PrintHelp(const About& about);
void PrintVersion(const char* program);

// For the programs whose command lines are read word by word as they always
// were: true after answering a command line that is just `program --help`,
// `-h` or `--version`; the caller then ends with status 0.
bool AnswerAbout(int argc, char** argv, const About& about);

// "program: text" and a line break on standard error, the text as SafeLine
// shows it.
void Complain(const char* program, const std::string& text);

// Text from a file or another program as it may stand in a message: one
// line that moves no cursor and sends no terminal command. Control codes
// (C0 with the line breaks, DEL, C1 as raw bytes and as UTF-8) and bytes
// that are no UTF-8 show as '?'; the other UTF-8 characters stay.
std::string SafeLine(std::string_view text);

// A message of the editor's readers (some begin with a blank line, all end
// in a line break) as the one line a console program says after its name.
std::string LineOf(const std::string& message);

// A run that failed: "program: text" as Complain says it. Returns 1, the
// status to end with.
int FailedRun(const char* program, const std::string& text);

// A command line that is wrong: "program: text" and "Try 'program --help'
// for more information." on standard error. Returns 2, the status to end with.
int UsageError(const char* program, const std::string& text);

// Takes an option as getopt_long found it (its short letter, or the value of
// its long form) with its argument, null when it takes none. False with what
// is wrong with it in *error. An option that takes more than one word reads
// the others with MoreWords.
using OptionFn = std::function<bool(int option, const char* argument, std::string* error)>;

// Reads the options of a program this suite adds with getopt_long: `shorts`
// and `longs` (ended by a zero entry) are the program's own in getopt's
// forms; -h, --help and --version are added. Options may stand anywhere
// among the operands, and "--" ends them. Returns -1 to go on, with the
// operands in *operands; otherwise the status to end with: 0 after the help
// or the version was shown, 2 after a usage error.
int ReadOptions(int argc, char** argv, const About& about, const char* shorts, const option* longs,
                const OptionFn& take, std::vector<std::string>* operands);

// The n words after the option being read, for an option that takes several
// (getopt gives one its first); reading goes on after them. False, taking
// none, when fewer than n are left.
bool MoreWords(int argc, char** argv, int n, std::vector<const char*>* words);

}  // namespace vexmoor
