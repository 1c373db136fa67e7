// The man pages of man/ render without a warning, and each is the page of
// its name and section, under the suite's one header.
#include <gtest/gtest.h>

#include <cctype>

#include "suite.h"

namespace vexmoor {

namespace {

TEST(ManPages, RenderWithoutWarnings) {
    ASSERT_STRNE(GROFF_PROGRAM, "") << "groff is needed (scripts/deps.sh)";
    ASSERT_STRNE(MAN_PROGRAM, "") << "man-db is needed (scripts/deps.sh)";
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
        RunResult groff = RunCommandIn(".", GROFF_PROGRAM, {"-man", "-t", "-ww", "-z", "-Tutf8", path}, 60);
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.err, "");
        // As man shows it: the NAME line and no warning either.
        setenv("MANWIDTH", "80", 1);
        RunResult man = RunCommandIn(".", MAN_PROGRAM, {"--warnings=all", "-l", path}, 60);
        unsetenv("MANWIDTH");
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME\n       " + name + " "), std::string::npos) << man.out.substr(0, 400);
    }
}

}  // namespace

}  // namespace vexmoor
