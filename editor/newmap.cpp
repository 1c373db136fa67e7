#include "newmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "cp437.h"
#include "fileio.h"
#include "gitclone.h"
#include "mapfile.h"
#include "number.h"
#include "printer.h"
#include "prn.h"
#include "settings.h"
#include "window.h"

namespace vexmoor {

namespace {

constexpr int DEFAULT_SIZE = 100;

constexpr char PROGRAM[] = "orvane";

bool Exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

// The regular files of the data folder, by name.
bool ListShare(const std::string& share, std::vector<std::string>* names, std::string* error) {
    if (share.empty()) {
        *error = "Can't tell where the program runs from, so where its data files are";
        return false;
    }
    DIR* dir = opendir(share.c_str());
    if (!dir) {
        *error = Reason("Can't read the data folder", share, errno);
        return false;
    }
    while (dirent* e = readdir(dir)) {
        struct stat st;
        if (e->d_name[0] != '.' && stat((share + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    if (names->empty()) *error = "the data folder '" + share + "' holds no files";
    return !names->empty();
}

bool ReadWhole(const std::string& path, std::string* data, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (ok) {
        data->resize(size_t(st.st_size));
        ok = ReadAll(fd, reinterpret_cast<uint8_t*>(data->data()), data->size()) == data->size();
    }
    int err = errno;
    if (fd >= 0) close(fd);
    if (!ok) *error = Reason("Can't read", path, err);
    return ok;
}

// Creates `name` with `data`, flushed to the disk. A name that appeared
// since the folder was looked at is left alone (*taken). A file begun and not
// finished is removed.
bool WriteNew(const std::string& name, const std::string& data, bool* taken, std::string* error) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    *taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        if (!*taken) *error = Reason("Can't create", name, errno);
        return *taken;
    }
    bool ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(data.data()), data.size()) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(name.c_str());
        *error = Reason("Can't write", name, err);
    }
    return ok;
}

bool FlushByName(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The database setup.txt names: the folder's own setup.txt, or the one that
// is about to be copied; like the editor, vxmap.dat when it names none.
std::string DatabaseName(const std::string& share) {
    std::string dbname = "vxmap.dat";
    FILE* f = std::fopen(Exists("setup.txt") ? "setup.txt" : (share + "/setup.txt").c_str(), "r");
    if (!f) return dbname;
    Settings settings;
    CoordSystems xy;
    ReadSetup(f, settings, dbname, xy);
    std::fclose(f);
    return dbname;
}

constexpr char GITIGNORE[] = ".gitignore";

// What git is to leave alone in a map folder: the printer fonts, which
// `orvane --init` copies again in every clone, the printer ports, and what
// the programs write beside the map `dbname` as they run, which is never
// shared: a journal or a merge record of another machine would name
// squares and merges that are not under way here.
std::string GitIgnoreText(const std::string& dbname) {
    std::string text = "# The files of a map folder that are not the map.\n";
    for (const char* font : fontfile) text += std::string("/") + font + "\n";
    text += "/vxeps.fnt\n/" + std::string(PortName(0)) + "\n/" + PortName(1) + "\n";
    for (const std::string& line : SideFileIgnoreLines(dbname)) text += line + "\n";
    return text;
}

// What to do for git when the folder lies in a git work tree; empty when it
// lies in none.
std::string GitNote() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "";
    const std::string top = GitWorkTreeTop(cwd);
    if (top.empty()) return "";
    if (top == cwd)
        return "This folder is a git work tree: run mergegrid --git-setup in it once, so that git diffs\n"
               "and merges the map square by square.\n";
    return "This folder lies within the git work tree " + top +
           ": git diffs and merges the map\n"
           "square by square (mergegrid --git-setup) only when its folder is the top of a work tree.\n";
}

// The files this run made, removed again when a later step fails.
struct MadeFiles {
    std::vector<std::string> names;
    int RemoveAndFail(const std::string& error) {
        for (auto it = names.rbegin(); it != names.rend(); ++it) unlink(it->c_str());
        return FailedRun(PROGRAM, error);
    }
};

}  // namespace

int InitMapFolder(const std::vector<std::string>& args, const std::string& share) {
    int16_t width = DEFAULT_SIZE, height = DEFAULT_SIZE;
    if (!args.empty()) {
        if (args.size() != 2) return UsageError(PROGRAM, "--init takes a WIDTH and a HEIGHT, or nothing");
        // mkgrid's reading and limits: at least the editor's screen window
        bool fits = DecimalPrefixFits(args[0], &width) && DecimalPrefixFits(args[1], &height);
        if (!fits || width < SCREEN_COLS_SQ || height < SCREEN_ROWS_SQ)
            return UsageError(PROGRAM, "impossible map size " + args[0] + " x " + args[1] +
                                           ": the width must be 13 to 32767 and the height 6 to 32767");
    }
    std::vector<std::string> names;
    std::string error;
    if (!ListShare(share, &names, &error)) return FailedRun(PROGRAM, error);
    const std::string dbname = DatabaseName(share);
    if (dbname.empty()) return FailedRun(PROGRAM, "the DBAS line of setup.txt names no database");

    MadeFiles made;
    for (const std::string& name : names) {
        if (Exists(name)) continue;
        std::string data;
        bool taken = false;
        if (!ReadWhole(share + "/" + name, &data, &error) || !WriteNew(name, data, &taken, &error))
            return made.RemoveAndFail(error);
        if (!taken) made.names.push_back(name);
    }
    size_t copied = made.names.size();
    if (!Exists(dbname)) {
        if (!CreateMap(dbname, height, width, &error, true)) return made.RemoveAndFail(error);
        made.names.push_back(dbname);
        if (!FlushByName(dbname)) return made.RemoveAndFail(Reason("Can't write", dbname, errno));
    }
    if (!Exists(GITIGNORE)) {
        bool taken = false;
        if (!WriteNew(GITIGNORE, GitIgnoreText(dbname), &taken, &error)) return made.RemoveAndFail(error);
        if (!taken) made.names.push_back(GITIGNORE);
    }
    // The new names themselves on the disk before the run says it made them.
    for (const std::string& folder : {std::string("."), FolderOf(dbname)})
        if (!made.names.empty() && !FlushByName(folder))
            return made.RemoveAndFail(Reason("Can't write in", folder, errno));

    std::string out;
    for (size_t i = 0; i < made.names.size(); i++) {
        if (i < copied) out += "Copied " + Cp437Line(made.names[i]) + "\n";
        else if (made.names[i] == GITIGNORE) out += "Created .gitignore, for the files that are not the map\n";
        else
            out += "Created " + Cp437Line(dbname) + ", an empty map of " + std::to_string(width) + " x " +
                   std::to_string(height) + " squares\n";
    }
    if (made.names.empty()) out += "Nothing to make: every data file and font and " + Cp437Line(dbname) + " are here\n";
    out += "Now run orvane in this folder to open the map.\n" + GitNote();
    StdoutWrite(out);
    return 0;
}

}  // namespace vexmoor
