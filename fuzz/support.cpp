/*
 * Gives the fuzz targets their surroundings: a temporary working directory, input as a stream or
 * as a named file, a patterned map and a way to run a tool's main. FuzzSetup has to come before
 * PutFile, whose relative names would otherwise land in the directory the fuzzer was started from.
 * Broken ends the process at once.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

#include <cstdlib>
#include <vector>

#include "console.h"
#include "square.h"

namespace vexmoor {

namespace {

// mkdtemp writes the real name over the X's, so this must be a writable array; RemoveWorkdir later
// reads that name from it.
char workdir[] = "/tmp/vexmoor-fuzz-XXXXXX";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// At the end of a run that found nothing; after a crash the files stay for a look.
void RemoveWorkdir() { nftw(workdir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

void FuzzSetup() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!mkdtemp(workdir) || chdir(workdir) != 0) Broken("no working directory");
    // abort runs no atexit handlers, so a run ended by Broken keeps its directory.
    std::atexit(RemoveWorkdir);
    if (!std::freopen("/dev/null", "w", stdout)) Broken("no /dev/null");
    SetConsoleSink([](std::string_view) {});
}

FILE* MemoryFile(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer; an empty file reads the same.
    if (size == 0) return std::fopen("/dev/null", "r");
    // The cast only satisfies fmemopen's parameter type; a stream opened with "r" does not write
    // to the buffer.
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

void PutFile(const std::string& name, std::string_view bytes) {
    // Removing the old name first makes the bytes a new file; that it may not exist yet is no
    // error.
    unlink(name.c_str());
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) Broken("cannot write a file of the working directory");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

long long FileSize(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

std::string SmallMap(int width, int height) {
    std::string db(size_t(MapFileSize(height, width)), '\0');
    auto* p = reinterpret_cast<uint8_t*>(db.data());
    EncodeHeader(MapHeader{int16_t(height), int16_t(width)}, p);
    for (int k = 0; k < width * height; k++) {
        // Square 36, for example, gets terrain 1, structure 1 with SCOUTED set, and the items 3,
        // 900 and 2010.
        square s{uint8_t(k % 5),
                 uint8_t(k % 7 | (k % 3 ? 0 : SCOUTED)),
                 {int16_t(k % 4 ? 0 : k % 11), int16_t(900 + k % 6), int16_t(k % 9 ? 0 : 2000 + k % 13)}};
        EncodeSquare(s, p + HEADER_BYTES + size_t(k) * SQUARE_BYTES);
    }
    return db;
}

int RunTool(int (*run)(int, char**), std::initializer_list<const char*> args) {
    // A main may change its arguments, so it gets writable copies. The vector must not grow after
    // the pointers into it are taken.
    std::vector<std::string> words(args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // A main may count on argv[argc] being null.
    argv.push_back(nullptr);
    try {
        return run(int(words.size()), argv.data());
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

void Broken(const char* what) {
    // Standard error, since FuzzSetup sends standard output to /dev/null.
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace vexmoor
