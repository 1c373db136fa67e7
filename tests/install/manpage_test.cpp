// The man pages of man/ render without a warning, and each is the page of
// its name and section, under the suite's one header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "suite.h"

namespace vexmoor {

namespace {

TEST(ManPages, RenderWithoutWarnings) {
    const std::string groff_program = ProgramOnPath("groff"), man_program = ProgramOnPath("man");
    ASSERT_NE(groff_program, "") << "groff is needed (scripts/deps.sh)";
    ASSERT_NE(man_program, "") << "man-db is needed (scripts/deps.sh)";
    std::vector<std::string> pages = ManPages();
    ASSERT_FALSE(pages.empty());
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        std::string path = SourcePath("man/" + page);
        std::string name = page.substr(0, page.size() - 2), section(1, page.back());
        std::string upper;
        for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
        std::string text = "\n" + ReadFile(path);
        // One header for the suite's pages: their name, then the same source and manual.
        EXPECT_NE(text.find("\n.TH " + upper + " " + section +
                            " \"2026\" \"Vexmoor map suite " VEXMOOR_VERSION "\" \"Vexmoor map suite\"\n"),
                  std::string::npos)
            << text.substr(0, text.find('\n', 1));
        // Every warning groff knows, as text on a terminal.
        RunResult groff = RunCommandIn(".", groff_program, {"-man", "-t", "-ww", "-z", "-Tutf8", path}, 60);
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.err, "");
        // As man shows it: the NAME line and no warning either.
        setenv("MANWIDTH", "80", 1);
        RunResult man = RunCommandIn(".", man_program, {"--warnings=all", "-l", path}, 60);
        unsetenv("MANWIDTH");
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME\n       " + name + " "), std::string::npos) << man.out.substr(0, 400);
        // The synopsis breaks only between options: no line ends inside brackets.
        const size_t synopsis = man.out.find("\nSYNOPSIS\n");
        if (synopsis == std::string::npos) continue;
        std::stringstream lines(man.out.substr(synopsis, man.out.find("\n\n", synopsis + 10) - synopsis));
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(std::count(line.begin(), line.end(), '['), std::count(line.begin(), line.end(), ']')) << line;
    }
}

}  // namespace

}  // namespace vexmoor
