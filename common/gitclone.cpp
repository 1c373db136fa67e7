/*
 * Works out facts about a git work tree from git's own files and environment variables, and turns
 * file names into ignore patterns. The longest path is MissingMergeDriverLine: it climbs from the
 * current folder to the top of the work tree, looks for the driver in the attributes there, finds
 * the repository's folders and searches the configuration files for the driver's command. An
 * unreadable attributes file ends that search silently, while an unreadable configuration file
 * counts as one that sets no driver.
 */
#include "gitclone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "fileio.h"

namespace vexmoor {

namespace {

constexpr size_t GIT_FILE_MAX = 1 << 20;  // far more than a configuration or attributes file holds

bool IsEntry(const std::string& path) {
    struct stat st;
    // lstat does not follow links, and the type is not asked: a ".git" file of a linked work tree
    // counts as much as a folder.
    return lstat(path.c_str(), &st) == 0;
}

std::string JoinedPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The lines of `text`, each without its line break and its blanks before.
std::vector<std::string_view> LinesOf(std::string_view text) {
    // The views point into the caller's text, which must outlive them unchanged. A break at the
    // very end adds no empty line: "a\nb\n" gives two lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::string FirstLineOf(std::string_view text) {
    std::vector<std::string_view> lines = LinesOf(text);
    return lines.empty() ? "" : std::string(lines[0]);
}

// A path a file of git names, from the folder that holds the file; `none`
// when it names none.
std::string PathFrom(const std::string& folder, const std::string& path, const std::string& none) {
    return path.empty() ? none : path[0] == '/' ? path : JoinedPath(folder, path);
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Whether a line of .gitattributes gives some pattern "merge=vexmoor".
bool NamesTheDriver(std::string_view line) {
    if (line.empty() || line[0] == '#') return false;
    const std::string want = std::string("merge=") + GIT_DRIVER;
    // The first word of the line is the file pattern, so a file that is itself named
    // "merge=vexmoor" does not count.
    bool first = true;
    while (!line.empty()) {
        const size_t end = std::min(line.find_first_of(" \t"), line.size());
        if (!first && line.substr(0, end) == want) return true;
        first = false;
        line.remove_prefix(end);
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    }
    return false;
}

// Whether a git configuration text sets the driver's command: a `driver`
// key with a value in the section [merge "vexmoor"] (or [merge.vexmoor]).
bool SetsTheDriver(std::string_view text) {
    bool in_section = false;
    for (std::string_view line : LinesOf(text)) {
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            std::string_view head = line.substr(1, close - 1);
            const std::string quoted = std::string("\"") + GIT_DRIVER + "\"";
            const size_t blank = head.find_first_of(" \t");
            if (blank != std::string_view::npos) {
                std::string_view sub = head.substr(blank);
                while (!sub.empty() && (sub[0] == ' ' || sub[0] == '\t')) sub.remove_prefix(1);
                // As in git, the section name matches in either case but the quoted part only
                // exactly: [MERGE "vexmoor"] is the section, [merge "Vexmoor"] is not.
                in_section = SameLetters(head.substr(0, blank), "merge") && sub == quoted;
            } else {
                in_section = SameLetters(head, std::string("merge.") + GIT_DRIVER);
            }
            line.remove_prefix(close + 1);  // a key may follow on the same line
            while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
        }
        if (!in_section || line.empty() || line[0] == '#' || line[0] == ';') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;  // a key without a value sets no command
        // "driver = x" splits into "driver " and " x". Only the inner blanks are trimmed below,
        // since those before the key are already gone.
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
        if (SameLetters(key, "driver") && !value.empty()) return true;
    }
    return false;
}

bool FileSetsTheDriver(const std::string& path) {
    std::string text, error;
    // An empty path stands for a file that has no place, such as one under an unset HOME. The
    // error text is dropped because a missing configuration file is normal.
    return !path.empty() && ReadSmallFile(path, GIT_FILE_MAX, &text, &error) && SetsTheDriver(text);
}

// The repository's folders for a work tree's ".git": the folder itself, or
// the one a ".git" file names ("gitdir: PATH", a linked work tree's), whose
// shared part is the folder its "commondir" file names.
void RepositoryFolders(const std::string& top, std::string* git_dir, std::string* common_dir) {
    const std::string dot_git = JoinedPath(top, ".git");
    *git_dir = dot_git;
    std::string text, error;
    // When ".git" is a folder, ReadSmallFile refuses it as not a regular file and the default
    // above stays. A relative "gitdir: " path counts from the top folder, where the ".git" file
    // lies.
    if (ReadSmallFile(dot_git, GIT_FILE_MAX, &text, &error) && text.rfind("gitdir: ", 0) == 0)
        *git_dir = PathFrom(top, FirstLineOf(text.substr(8)), dot_git);
    *common_dir = *git_dir;
    // Without a "commondir" file, both folders are the same.
    if (ReadSmallFile(JoinedPath(*git_dir, "commondir"), GIT_FILE_MAX, &text, &error))
        *common_dir = PathFrom(*git_dir, FirstLineOf(text), *git_dir);
}

std::string Environment(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty look alike here, so the callers that must tell them apart ask getenv
    // themselves.
    return v ? v : "";
}

// The configuration files git reads besides the repository's.
std::vector<std::string> UserAndSystemConfigs() {
    std::vector<std::string> files;
    const std::string home = Environment("HOME"), xdg = Environment("XDG_CONFIG_HOME");
    // The variable replaces both user files even when it is set but empty; the empty name is then
    // passed over by FileSetsTheDriver.
    if (std::getenv("GIT_CONFIG_GLOBAL")) {
        files.push_back(Environment("GIT_CONFIG_GLOBAL"));
    } else {
        files.push_back(!xdg.empty() ? xdg + "/git/config" : home.empty() ? "" : home + "/.config/git/config");
        files.push_back(home.empty() ? "" : home + "/.gitconfig");
    }
    const std::string nosystem = Environment("GIT_CONFIG_NOSYSTEM");
    // Unset, empty, "0" and "false" keep the system file in the list; another value, such as "1",
    // leaves it out.
    if (nosystem.empty() || nosystem == "0" || SameLetters(nosystem, "false"))
        files.push_back(std::getenv("GIT_CONFIG_SYSTEM") ? Environment("GIT_CONFIG_SYSTEM") : "/etc/gitconfig");
    return files;
}

// GIT_CEILING_DIRECTORIES' folders, without a slash at their end.
std::vector<std::string> CeilingFolders() {
    std::vector<std::string> folders;
    const std::string all = Environment("GIT_CEILING_DIRECTORIES");
    for (std::string_view rest = all; !rest.empty();) {
        const size_t colon = std::min(rest.find(':'), rest.size());
        std::string folder(rest.substr(0, colon));
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Relative entries are dropped, as the climb compares absolute folders: "/home/:rel:/srv"
        // gives "/home" and "/srv". A lone "/" keeps its slash.
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return folders;
}

}  // namespace

std::string GitWorkTreeTop(const std::string& folder) {
    const std::vector<std::string> ceilings = CeilingFolders();
    for (std::string dir = folder; !dir.empty() && dir[0] == '/';) {
        if (IsEntry(JoinedPath(dir, ".git"))) return dir;
        // FolderOf("/") is "/" again, so without this the climb would never end.
        if (dir == "/") break;
        dir = FolderOf(dir);
        // The test comes after the step up, so the starting folder is looked at even when it is a
        // ceiling itself. From /a/b with the ceiling /a, only /a/b is searched.
        if (std::find(ceilings.begin(), ceilings.end(), dir) != ceilings.end()) break;
    }
    return "";
}

bool LiesInFolder(const std::string& name) {
    bool inside = !name.empty() && name[0] != '/';
    for (size_t at = 0; inside && at <= name.size();) {
        size_t slash = std::min(name.find('/', at), name.size());
        // Whole parts are compared, so "maps/../x" is refused and "a..b" is accepted.
        inside = name.compare(at, slash - at, "..") != 0;
        at = slash + 1;
    }
    return inside;
}

std::string GitPathPattern(const std::string& name) {
    if (!LiesInFolder(name)) return "";
    // The leading slash ties the pattern to the top folder; without it a bare name would match in
    // every folder below.
    std::string pattern = "/";
    for (char c : name) {
        // Blanks, quotes and backslashes would need git's quoting of patterns.
        if (uint8_t(c) <= ' ' || c == '"' || c == '\\' || c == 0x7f) return "";
        // The backslash makes git take these as plain characters, so the pattern can't match other
        // files.
        if (c == '*' || c == '?' || c == '[') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::string PictureName(const std::string& db) {
    size_t slash = db.rfind('/');
    size_t dot = db.rfind('.');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as an extension only past the first character of the name itself. "maps.d/isle"
    // has its dot at 4 and its name at 7, so it gives "maps.d/isle.png"; ".map" gives ".map.png".
    if (dot == std::string::npos || dot <= base) return db + ".png";
    return db.substr(0, dot) + ".png";
}

std::vector<std::string> SideFileIgnoreLines(const std::string& dbname) {
    // The lines with a leading slash hold for the top folder only, the others for files in folders
    // below it too.
    std::vector<std::string> lines{"/error.lst", "/search.lst", "/page-*.png", "/printout.pdf", "*.merging",
                                   "*.merging.new", "*.orvane-*", "*.conflicts.csv",
                                   // an output being written, named as common/outputfile.cpp names it
                                   ".*-??????"};
    const std::string picture = GitPathPattern(PictureName(dbname));
    // A name that no pattern can state gets no line, since an empty one would ignore nothing.
    if (!picture.empty()) lines.push_back(picture);
    return lines;
}

std::string MissingMergeDriverLine() {
    char cwd[4096];
    const std::string top = getcwd(cwd, sizeof cwd) ? GitWorkTreeTop(cwd) : "";
    if (top.empty()) return "";
    std::string attributes, error;
    if (!ReadSmallFile(JoinedPath(top, ".gitattributes"), GIT_FILE_MAX, &attributes, &error)) return "";
    const std::vector<std::string_view> lines = LinesOf(attributes);
    if (std::none_of(lines.begin(), lines.end(), NamesTheDriver)) return "";
    std::string git_dir, common_dir;
    RepositoryFolders(top, &git_dir, &common_dir);
    // One file that sets the driver is enough, so the order of this list does not matter. "config"
    // is shared by linked work trees, "config.worktree" belongs to one.
    std::vector<std::string> configs{JoinedPath(common_dir, "config"), JoinedPath(git_dir, "config.worktree")};
    for (const std::string& file : UserAndSystemConfigs()) configs.push_back(file);
    if (std::any_of(configs.begin(), configs.end(), FileSetsTheDriver)) return "";
    return "this clone lacks the map's merge driver: run mergegrid --git-setup";
}

void ReportMissingMergeDriver(FILE* out) {
    static bool said = false;
    if (said) return;
    // Set before the search, so a run that finds nothing to report does not read the files again
    // either.
    said = true;
    const std::string line = MissingMergeDriverLine();
    if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace vexmoor
