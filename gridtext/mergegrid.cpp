#include "mergegrid.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "conflictsfile.h"
#include "fileio.h"
#include "gitclone.h"
#include "gitsetup.h"
#include "gridsetup.h"
#include "mapaccess.h"
#include "mergerecord.h"
#include "outputfile.h"
#include "settings.h"
#include "sharedir.h"
#include "sidefiles.h"
#include "squaremerge.h"
#include "textform.h"
#include "workers.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "mergegrid";
constexpr int CLEAN = 0, CONFLICTS = 1, TROUBLE = 2;
constexpr int RUN_SQUARES = 1 << 17;  // the squares a thread merges at a time
constexpr int MERGE_THREADS = 4;      // at most
constexpr int BLOCK_SQUARES = 32;     // compared at once before square by square
constexpr int BASE_SQUARES = 512;     // BASE is read in pieces of this many around the squares both sides changed
constexpr size_t TEXT_BYTES = size_t(64) << 10;

const About ABOUT{PROGRAM,
                  "Usage: mergegrid [-o OUT] [--name NAME] BASE OURS THEIRS\n"
                  "  or:  mergegrid --git-setup\n"
                  "Merges what the maps OURS and THEIRS changed since BASE into OURS (or OUT),\n"
                  "square by square and field by field. A field both changed differently, or\n"
                  "items that come to more than three, keep OURS' value and are conflicts: named\n"
                  "on standard error in the first system of setup.txt, with the merged square\n"
                  "and THEIRS' in OURS.conflicts.csv (OUT.conflicts.csv) in dumpgrid's form, for\n"
                  "loadgrid. Status 0 when clean, 1 with conflicts, 2 on trouble.\n"
                  "\n"
                  "  -o OUT                 write the result to OUT, not into OURS\n"
                  "      --name NAME        as git's driver: NAME (git's %P) in messages and\n"
                  "                         NAME.conflicts.csv, and OURS replaced whole\n"
                  "      --git-setup        set up this git work tree to diff and merge the map\n"
                  "                         square by square with dumpgrid and mergegrid\n",
                  "See mergegrid(1).\n"};

std::string Many(int64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

struct Options {
    bool git_setup = false;
    const char* out = nullptr;
    const char* name = nullptr;
    std::vector<std::string> maps;
};

// -1 when the command line is good, else the status to end with.
int ReadCommandLine(int argc, char** argv, Options& o) {
    enum { NAME = 256, GIT_SETUP };
    static const option longs[] = {
        {"name", required_argument, nullptr, NAME}, {"git-setup", no_argument, nullptr, GIT_SETUP}, {}};
    int status = ReadOptions(
        argc, argv, ABOUT, "o:", longs,
        [&](int option, const char* arg, std::string*) {
            if (option == 'o') o.out = arg;
            if (option == NAME) o.name = arg;
            if (option == GIT_SETUP) o.git_setup = true;
            return true;
        },
        &o.maps);
    if (status >= 0) return status;
    if (o.git_setup && (!o.maps.empty() || o.out || o.name))
        return UsageError(PROGRAM, "--git-setup takes no maps and no other options");
    if (!o.git_setup && o.maps.size() != 3)
        return UsageError(PROGRAM,
                          "three maps are needed, BASE OURS THEIRS; " + std::to_string(o.maps.size()) + " given");
    return -1;
}

int GitSetup() {
    Settings settings;
    std::string dbname = "vxmap.dat";
    CoordSystems xy;
    LoadSetup(settings, dbname, xy);
    std::vector<std::string> said;
    std::string error;
    bool ok = SetUpGit(dbname, ProgramFolder(), &said, &error);
    for (const std::string& line : said) std::printf("%s\n", SafeLine(line).c_str());
    if (!ok) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    std::puts("Commit .gitattributes and .gitignore; in every other clone, run mergegrid --git-setup once.");
    return CLEAN;
}

// The maps of a merge, by their roles. The result is OURS, OUT when it
// exists, or a new file.
enum Role { BASE, OURS, THEIRS, RESULT, ROLES };

struct Maps {
    std::string name[ROLES];
    bool result_exists = true;
    OpenedMap opened[ROLES];  // one per file: a role that shares another's file has none
    int fd[ROLES] = {-1, -1, -1, -1};
    MapHeader h{};
};

// Opens each file once, the maps to read under shared locks first and the
// result under its exclusive lock last, so that a merge never waits while it
// holds a map another program waits for. False after the line that says why.
bool OpenMaps(Maps& m) {
    int owner[ROLES];
    for (int r = 0; r < ROLES; r++) {
        owner[r] = r;
        if (r == RESULT && !m.result_exists) continue;
        for (int s = 0; s < r; s++)
            if (owner[s] == s && SameFileByName(m.name[r].c_str(), m.name[s].c_str())) owner[r] = s;
    }
    // A role on the result's file reads it through the result's descriptor.
    if (m.result_exists)
        for (int r = 0; r < RESULT; r++)
            if (owner[r] == owner[RESULT]) owner[r] = RESULT;
    owner[RESULT] = m.result_exists ? RESULT : -1;
    for (int r = 0; r < ROLES; r++)
        if (owner[r] == r) {
            ReportMapWarnings(m.name[r], stderr);
        }
    for (int r = 0; r < ROLES; r++) {
        if (owner[r] != r) continue;
        OpenedMap& o = m.opened[r];
        if (!OpenMapFor(r == RESULT ? MapUse::tool_write : MapUse::tool_read, m.name[r], o, stderr)) {
            Complain(PROGRAM, o.error.empty() ? Reason("Can't open", m.name[r], o.open_errno) : o.error);
            return false;
        }
    }
    for (int r = 0; r < ROLES; r++)
        if (owner[r] >= 0) m.fd[r] = m.opened[owner[r]].fd;
    m.h = m.opened[owner[BASE]].h;
    for (int r = OURS; r < ROLES; r++) {
        if (owner[r] < 0) continue;
        const MapHeader& h = m.opened[owner[r]].h;
        if (h.XX != m.h.XX || h.YY != m.h.YY) {
            Complain(PROGRAM, "the maps differ in size: '" + m.name[BASE] + "' is " + std::to_string(m.h.XX) + " x " +
                                  std::to_string(m.h.YY) + " squares, '" + m.name[r] + "' is " + std::to_string(h.XX) +
                                  " x " + std::to_string(h.YY));
            return false;
        }
    }
    return true;
}

// A square both sides changed in ways that conflict.
struct Conflict {
    int64_t index;  // in database order
    square ours, theirs;
    SquareMerge merge;
};

// One run of squares, merged on a thread of its own: the result in `ours`,
// the conflicts, and the squares written.
struct Job {
    const Maps* m;
    int64_t first = 0;
    int n = 0;
    std::unique_ptr<IoBuffer> ours_buf = std::make_unique<IoBuffer>(size_t(RUN_SQUARES) * SQUARE_BYTES);
    std::unique_ptr<IoBuffer> theirs_buf = std::make_unique<IoBuffer>(size_t(RUN_SQUARES) * SQUARE_BYTES);
    std::unique_ptr<IoBuffer> result_buf = std::make_unique<IoBuffer>(size_t(RUN_SQUARES) * SQUARE_BYTES);
    std::unique_ptr<IoBuffer> base_buf = std::make_unique<IoBuffer>(size_t(BASE_SQUARES) * SQUARE_BYTES);
    std::vector<Conflict> conflicts{};
    std::vector<int> changed{};  // squares of the run whose result is not OURS'
    int64_t piece = -1;          // the piece of BASE in base_buf
    std::string error{};

    int64_t Offset(int k) const { return HEADER_BYTES + (first + k) * SQUARE_BYTES; }

    bool Read(Role r, uint8_t* into) {
        const size_t want = size_t(n) * SQUARE_BYTES;
        if (ReadAt(m->fd[r], into, want, off_t(Offset(0))) == want) return true;
        error = "Error while reading '" + m->name[r] + "'";
        return false;
    }

    // BASE's square k, from the piece it lies in.
    bool Base(int k, square* s) {
        const int64_t index = first + k, at = HEADER_BYTES + index / BASE_SQUARES * BASE_SQUARES * SQUARE_BYTES;
        uint8_t* p = base_buf->At(at);
        if (index / BASE_SQUARES != piece) {
            const size_t want = size_t(index % BASE_SQUARES + 1) * SQUARE_BYTES;
            if (ReadAt(m->fd[BASE], p, size_t(BASE_SQUARES) * SQUARE_BYTES, off_t(at)) < want) {
                error = "Error while reading '" + m->name[BASE] + "'";
                return false;
            }
            piece = index / BASE_SQUARES;
        }
        *s = DecodeSquare(p + size_t(index % BASE_SQUARES) * SQUARE_BYTES);
        return true;
    }

    // Writes squares [from, to) of `records` into the result's descriptor.
    bool Write(const uint8_t* records, int from, int to) {
        if (WriteAt(m->fd[RESULT], records + size_t(from) * SQUARE_BYTES, size_t(to - from) * SQUARE_BYTES,
                    off_t(Offset(from))))
            return true;
        error = Reason("Can't write", m->name[RESULT], errno);
        return false;
    }

    // Square k of both sides differs: the merged square into `o`.
    bool MergeAt(int k, uint8_t* o, const uint8_t* t) {
        square b;
        if (!Base(k, &b)) return false;
        const square os = DecodeSquare(o), ts = DecodeSquare(t);
        SquareMerge sm = MergeThreeWay(b, os, ts);
        if (sm.conflicts) conflicts.push_back(Conflict{first + k, os, ts, sm});
        uint8_t r[SQUARE_BYTES];
        EncodeSquare(sm.result, r);
        if (std::memcmp(r, o, SQUARE_BYTES) != 0) {
            std::memcpy(o, r, SQUARE_BYTES);
            changed.push_back(k);
        }
        return true;
    }

    // The result's squares that differ from what the file holds, written in
    // runs of neighbours.
    bool WriteChanged(const uint8_t* result, const std::vector<int>& squares) {
        for (size_t i = 0; i < squares.size();) {
            size_t j = i + 1;
            while (j < squares.size() && squares[j] == squares[j - 1] + 1) j++;
            if (!Write(result, squares[i], squares[j - 1] + 1)) return false;
            i = j;
        }
        return true;
    }

    // The squares of the run: BASE is read only where both sides differ,
    // since where they hold the same the result is OURS.
    bool Merge(uint8_t* o, const uint8_t* t) {
        for (int k = 0; k < n; k += BLOCK_SQUARES) {
            const int end = std::min(n, k + BLOCK_SQUARES);
            const size_t at = size_t(k) * SQUARE_BYTES;
            if (std::memcmp(o + at, t + at, size_t(end - k) * SQUARE_BYTES) == 0) continue;
            for (int j = k; j < end; j++) {
                const size_t sq = size_t(j) * SQUARE_BYTES;
                if (std::memcmp(o + sq, t + sq, SQUARE_BYTES) != 0 && !MergeAt(j, o + sq, t + sq)) return false;
            }
        }
        return true;
    }

    // The result `o` into the result's file: every square of a new file,
    // else only those that differ from what the file holds.
    bool Store(const uint8_t* o) {
        if (!m->result_exists) return Write(o, 0, n);
        if (m->fd[RESULT] == m->fd[OURS]) return WriteChanged(o, changed);
        uint8_t* r = result_buf->At(Offset(0));
        if (!Read(RESULT, r)) return false;
        std::vector<int> differ;
        for (int k = 0; k < n; k += BLOCK_SQUARES) {
            const int end = std::min(n, k + BLOCK_SQUARES);
            const size_t at = size_t(k) * SQUARE_BYTES;
            if (std::memcmp(o + at, r + at, size_t(end - k) * SQUARE_BYTES) == 0) continue;
            for (int j = k; j < end; j++)
                if (std::memcmp(o + size_t(j) * SQUARE_BYTES, r + size_t(j) * SQUARE_BYTES, SQUARE_BYTES) != 0)
                    differ.push_back(j);
        }
        return WriteChanged(o, differ);
    }

    bool Run() {
        conflicts.clear();
        changed.clear();
        piece = -1;
        uint8_t* o = ours_buf->At(Offset(0));
        uint8_t* t = theirs_buf->At(Offset(0));
        if (!Read(OURS, o) || !Read(THEIRS, t) || !Merge(o, t) || !Store(o)) return false;
        // The disk starts on what was written while the merge goes on, so
        // that the flush at the end has less left to wait for.
        sync_file_range(m->fd[RESULT], Offset(0), off_t(n) * SQUARE_BYTES, SYNC_FILE_RANGE_WRITE);
        return true;
    }
};

// The conflicts as they are found: lines on standard error, both versions
// of each square in the CSV file.
struct ConflictReport {
    const GridSetup& g;
    const Maps& m;
    const std::string& name;
    OutputFile& csv;
    std::optional<TextForm> form{};  // worked out at the first conflict: a clean merge needs no names
    std::string text{}, lines{};     // for the file, and for standard error
    int64_t fields = 0, squares = 0;
    std::string error{};

    // The lines so far on standard error.
    void Say() {
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        lines.clear();
    }

    bool Flush() {
        if (error.empty() && !WriteAll(csv.fd(), reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            error = Reason("Can't write", name, errno);
        text.clear();
        return error.empty();
    }

    bool Add(const Conflict& c) {
        if (!form) {
            form.emplace(g.names);
            text = MapLine(m.h.XX, m.h.YY, g.xy.xysys[g.xy.xyactive]) + "\n" + CSV_HEADER + "\n";
        }
        const int x = int(c.index / m.h.YY), y = int(c.index % m.h.YY);
        const int X = ShownX(g.xy, x), Y = ShownY(g.xy, y);
        const std::string said = ConflictLines(X, Y, c.merge, c.ours, c.theirs, *form);
        lines += said;
        fields += std::count(said.begin(), said.end(), '\n');
        squares++;
        const FieldSlot xs = CoordinateSlot(X), ys = CoordinateSlot(Y);
        const std::string shown = std::to_string(X) + "," + std::to_string(Y);
        char line[TextForm::LINE_BYTES];
        for (ConflictSide side : {ConflictSide::merged, ConflictSide::theirs}) {
            const square& s = side == ConflictSide::merged ? c.merge.result : c.theirs;
            uint8_t record[SQUARE_BYTES];
            EncodeSquare(s, record);
            text += ConflictMark(side, x, y, s, shown) + "\n";
            text.append(line, size_t(form->WriteLine(line, xs, ys, record) - line));
        }
        return text.size() < TEXT_BYTES || Flush();
    }
};

// Whether `name` is a conflicts file as mergegrid writes it: dumpgrid's form.
bool IsConflictsFile(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    char first[256] = {}, second[256] = {};
    bool ours = std::fgets(first, sizeof first, f) && std::fgets(second, sizeof second, f);
    std::fclose(f);
    const std::string line = first;
    int XX, YY;
    std::string system;
    return ours && !line.empty() && line.back() == '\n' &&
           ReadMapLine(line.substr(0, line.size() - 1), &XX, &YY, &system) && second == std::string(CSV_HEADER) + "\n";
}

// Merges run after run, a batch of runs at a time on several threads; the
// conflicts are reported in the order of the squares.
bool MergeRuns(const Maps& m, ConflictReport& report, int64_t* changed, std::string* error) {
    const int64_t squares = int64_t(m.h.XX) * m.h.YY;
    const int64_t runs = (squares + RUN_SQUARES - 1) / RUN_SQUARES;
    const int threads = int(std::min<int64_t>(runs, UsableCores(MERGE_THREADS)));
    std::vector<Job> jobs(static_cast<size_t>(threads));
    for (int64_t run = 0; run < runs; run += threads) {
        const int batch = int(std::min<int64_t>(threads, runs - run));
        for (int k = 0; k < batch; k++) {
            Job& j = jobs[size_t(k)];
            j.m = &m;
            j.first = (run + k) * RUN_SQUARES;
            j.n = int(std::min<int64_t>(RUN_SQUARES, squares - j.first));
        }
        RunJobs(batch, batch, [&jobs](int k) {
            jobs[size_t(k)].Run();  // a failure is the job's, reported in order below
            return true;
        });
        for (int k = 0; k < batch; k++) {
            Job& j = jobs[size_t(k)];
            if (!j.error.empty()) {
                *error = j.error;
                return false;
            }
            *changed += int64_t(j.changed.size());
            for (const Conflict& c : j.conflicts)
                if (!report.Add(c)) {
                    *error = report.error;
                    return false;
                }
        }
        report.Say();
    }
    return true;
}

// The conflicts file when there are conflicts, else none: a conflicts file
// of an earlier merge into the same map is stale now. False with the reason.
bool FinishConflicts(ConflictReport& report, OutputFile& csv, const std::string& csv_name, std::string* error) {
    if (report.squares > 0) {
        if (report.Flush() && csv.Finish(error)) return true;
        if (!report.error.empty()) *error = report.error;
        return false;
    }
    csv.Abandon();
    if (IsConflictsFile(csv_name) && (unlink(csv_name.c_str()) != 0 || !FlushFolderOf(csv_name))) {
        *error = Reason("Can't remove", csv_name, errno);
        return false;
    }
    return true;
}

// git's merge driver is handed OURS as a temporary file of git's own.
bool IsGitTemporary(const std::string& name) { return BaseOf(name).rfind(".merge_file_", 0) == 0; }

// A merge into an existing result changes it in place, under a record of
// its own (mergerecord.h) until the last square is on the disk: a stopped
// run is named by every program until it is run again, which finishes it.
// As git's driver, the merge replaces OURS whole instead, so that a stopped
// driver leaves OURS as it was (and no record beside git's files): git then
// reports a conflict, and the merge can be aborted or run again.
int Merge(const Options& o, const GridSetup& g, const std::string& identity) {
    Maps m;
    for (int r = 0; r < RESULT; r++) m.name[r] = o.maps[size_t(r)];
    m.name[RESULT] = o.out ? o.out : m.name[OURS];
    const bool replace = !o.out && (o.name || IsGitTemporary(m.name[OURS]));
    struct stat st;
    if (o.out && stat(o.out, &st) != 0) {
        if (lstat(o.out, &st) == 0) {
            Complain(PROGRAM, "Can't write '" + m.name[RESULT] + "': it is a link to nothing");
            return TROUBLE;
        }
        m.result_exists = false;
    }
    if (replace) m.result_exists = false;
    const std::string shown = o.name ? o.name : m.name[RESULT];
    const std::string csv_name = ConflictsFileName(shown);
    if (!OpenMaps(m)) return TROUBLE;

    // Both new files are begun before the first square is written, so that
    // nothing is written when either cannot be.
    std::string error;
    OutputFile result, csv;
    if (!m.result_exists) {
        uint8_t header[HEADER_BYTES];
        EncodeHeader(m.h, header);
        if (!result.Begin(m.name[RESULT], &error) || !WriteAll(result.fd(), header, sizeof header)) {
            Complain(PROGRAM, error.empty() ? Reason("Can't write", m.name[RESULT], errno) : error);
            return TROUBLE;
        }
        m.fd[RESULT] = result.fd();
    }
    if (!csv.Begin(csv_name, &error)) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    OwnRecord record;
    if (m.result_exists && (!FindOwnRecord(m.name[RESULT], identity, record, &error) ||
                            (!record.found && !WriteOwnRecord(record, true, &error)))) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    ConflictReport report{g, m, csv_name, csv};
    int64_t changed = 0;
    if (!MergeRuns(m, report, &changed, &error)) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    // The result on the disk, then the conflicts, then the lines that say
    // so; a result that replaces OURS takes its place last, once its
    // conflicts are on the disk.
    bool ok = replace || (m.result_exists ? FlushFile(m.fd[RESULT]) : result.FinishNew(&error));
    if (ok && m.result_exists) {
        RemoveOwnRecord(record);  // while the result is still locked
        ok = m.opened[RESULT].Close();
    }
    if (!ok) {
        Complain(PROGRAM, error.empty() ? Reason("Can't write", m.name[RESULT], errno) : error);
        return TROUBLE;
    }
    if (!FinishConflicts(report, csv, csv_name, &error)) {
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    if (replace && !result.Finish(&error)) {
        if (report.squares > 0) unlink(csv_name.c_str());  // the conflicts of a merge that is not there
        Complain(PROGRAM, error);
        return TROUBLE;
    }
    if (report.squares > 0)
        std::fprintf(stderr, "%s in %s, ours kept: both versions in '%s'\n", Many(report.fields, "conflict").c_str(),
                     Many(report.squares, "square").c_str(), SafeLine(csv_name).c_str());
    std::printf("Merged into '%s': %s changed\n", SafeLine(shown).c_str(), Many(changed, "square").c_str());
    return report.squares > 0 ? CONFLICTS : CLEAN;
}

}  // namespace

int RunMergegrid(int argc, char** argv) {
    Options o;
    if (int status = ReadCommandLine(argc, argv, o); status >= 0) return status;
    if (o.git_setup) return GitSetup();
    GridSetup g;
    if (LoadGridSetup(PROGRAM, 1, g) != 0) return TROUBLE;
    std::vector<std::string> files(o.maps.begin(), o.maps.end());
    if (o.out) files.push_back(o.out);
    return Merge(o, g, RunIdentity(PROGRAM, argc, argv, files));
}

}  // namespace vexmoor
