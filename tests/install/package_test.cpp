// The Debian package `make deb` builds: what it holds, what it depends on,
// and its programs run from wherever it is unpacked.
#include <gtest/gtest.h>

#include "suite.h"

namespace vexmoor {

namespace {

// `make deb`'s package, built into `out`; its path in `deb`.
void BuildPackage(const std::string& out, std::string& deb) {
    RunResult cpack =
        RunCommandIn(VEXMOOR_BUILD_DIR, CPACK_PROGRAM, {"-G", "DEB", "--config", "CPackConfig.cmake", "-B", out}, 240);
    // A fatal failure leaves just this helper, which is why it returns void, hands the path back
    // through `deb`, and has its callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;
    // The part between the version and ".deb" depends on the machine, such as "amd64", so a name
    // is matched by its two ends. If several match, the last one listed wins.
    for (const std::string& name : EntriesIn(out))
        if (name.rfind("vexmoor_" VEXMOOR_VERSION "_", 0) == 0 && name.size() > 4 &&
            name.substr(name.size() - 4) == ".deb")
            deb = out + "/" + name;
    // Holds only if the caller passes `deb` in empty: the loop leaves it untouched when no name
    // matches.
    ASSERT_NE(deb, "") << cpack.out;
}

TEST(Package, UnpacksAndItsProgramsRun) {
    const std::string dpkg_deb = ProgramOnPath("dpkg-deb"), gzip = ProgramOnPath("gzip");
    ASSERT_NE(dpkg_deb, "") << "dpkg-deb is needed (scripts/deps.sh)";
    ASSERT_NE(gzip, "") << "gzip is needed";
    std::string out = MakeTempDir(), work = MakeTempDir(), deb;
    // Without the wrapper the test would go on with an empty `deb` after a failed build.
    ASSERT_NO_FATAL_FAILURE(BuildPackage(out, deb));

    // Asked for several fields, dpkg-deb prints each with its name in front, so the checks below
    // look for "Package: vexmoor" and not the bare value.
    RunResult fields = RunCommandIn(out, dpkg_deb, {"-f", deb, "Package", "Version", "Depends"});
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: vexmoor\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: " VEXMOOR_VERSION "\n"), std::string::npos) << fields.out;
    // Found from what the programs link, and the font prnview reads.
    for (const char* lib : {"libc6", "libncursesw6", "libpng16-16", "libfreetype6", "libmicrohttpd12", "libstdc++6",
                            "fonts-dejavu-core", "libjs-leaflet"})
        EXPECT_NE(fields.out.find(lib), std::string::npos) << lib << " in " << fields.out;

    // The listing has one entry a line with the path last, starting at "./". The search below puts
    // a space before and a line feed after each path, so "./usr/bin/orvane" can't be satisfied by
    // a longer name that begins the same way.
    RunResult list = RunCommandIn(out, dpkg_deb, {"-c", deb});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> want;
    for (const std::string& program : SuitePrograms()) want.push_back("./usr/bin/" + program);
    for (const auto& [name, data] : FilesIn(VEXMOOR_SHARE_BUILD_DIR)) want.push_back("./usr/share/vexmoor/" + name);
    // Debian's man pages are gzipped; its packages hold a changelog and a copyright file.
    for (const std::string& page : ManPages())
        want.push_back("./usr/share/man/man" + std::string(1, page.back()) + "/" + page + ".gz");
    for (const char* doc : {"LICENSE", "copyright", "changelog.gz"})
        want.push_back("./usr/share/doc/vexmoor/" + std::string(doc));
    for (const std::string& path : want) EXPECT_NE(list.out.find(" " + path + "\n"), std::string::npos) << path;

    std::string root = out + "/root";
    // Extraction alone: nothing is installed or configured, so the programs run from a folder that
    // isn't their final prefix.
    RunResult unpack = RunCommandIn(out, dpkg_deb, {"-x", deb, root});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const std::string& program : SuitePrograms()) {
        RunResult r = RunCommandIn(work, root + "/usr/bin/" + program, {"--version"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_EQ(r.out, program + " (Vexmoor map suite) " VEXMOOR_VERSION "\n");
    }
    for (const std::string& page : ManPages()) {
        // The last character of a page's name is its section: "vexmoor.5" is looked up as
        // man5/vexmoor.5.gz.
        std::string path = root + "/usr/share/man/man" + page.back() + "/" + page + ".gz";
        // Compared after unpacking, as the compressed bytes depend on the compressor and its
        // settings.
        RunResult text = RunCommandIn(out, gzip, {"-dc", path});
        EXPECT_EQ(text.out, ReadFile(SourcePath("man/" + page))) << page;
    }
    // The unpacked orvane finds its data files beside it, in ../share/vexmoor.
    RunResult init = RunCommandIn(work, root + "/usr/bin/orvane", {"--init"}, 60);
    EXPECT_EQ(init.status, 0) << init.err;
    // The expected report is built from the unpacked share folder, so it follows what the package
    // holds, not the build folder.
    EXPECT_EQ(init.out, InitReport(FilesIn(root + "/usr/share/vexmoor"), "vxmap.dat", 100, 100));
    EXPECT_EQ(FilesIn(work).at("setup.txt"), ReadFile(SourcePath("data/setup.txt")));
    EXPECT_EQ(ReadFile(work + "/vxmap.dat"), EmptyMap(100, 100));
    // 13 x 6 is the smallest map mkgrid accepts.
    RunResult made = RunCommandIn(work, root + "/usr/bin/mkgrid", {"small.dat", "13", "6"});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(ReadFile(work + "/small.dat"), EmptyMap(13, 6));
    RemoveTree(out);
    RemoveTree(work);
}

// lintian, Debian's package checker, finds no error and no warning.
TEST(Package, PassesLintian) {
    const std::string lintian = ProgramOnPath("lintian");
    ASSERT_NE(lintian, "") << "lintian is needed (scripts/deps.sh test)";
    std::string out = MakeTempDir(), deb;
    ASSERT_NO_FATAL_FAILURE(BuildPackage(out, deb));
    // With this option warnings, too, make the exit status nonzero.
    RunResult lint = RunCommandIn(out, lintian, {"--fail-on", "error,warning", deb}, 240);
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    std::stringstream lines(lint.out);
    // Repeats the verdict line by line so that a failure names the tag; lines that start
    // otherwise, such as "I: ", pass.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
    RemoveTree(out);
}

}  // namespace

}  // namespace vexmoor
