// The program as a user runs it: spool file in, page images and a PDF out.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <regex>

#include "fixtures.h"
#include "output.h"
#include "pcl.h"
#include "prnview.h"
#include "run_program.h"
#include "stream.h"

namespace vexmoor {

namespace {

// The stream resets the printer, downloads font 3 with a solid '1', makes it permanent and selects
// it. Page 1 then holds one '1' at (100, 100) and page 2 two of them from (200, 200). The pages
// must differ, because a later check compares their images, and each ends in its own form feed, so
// text appended to the result starts page 3.
std::string TwoPagePcl() {
    FixtureFont f;
    std::string s = Esc("E") + DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) + Esc("*c3d5F") + Esc("(3X");
    return s + Goto(100, 100) + "1\f" + Goto(200, 200) + "11\f";
}

// Decodes a 1-bit PNG into packed rows.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rows) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a read error by jumping back to this point. It
    // has to be set before the first read call, and the branch releases both structs and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The identity transform leaves the pixels packed eight to a byte, which lets the rows be
    // compared directly with the inflated PDF image.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    bool ok = png_get_bit_depth(png, info) == 1 && png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY;
    png_bytepp pointers = png_get_rows(png, info);
    // Rounds up to whole bytes: a width of 10 gives 17 / 8 = 2 bytes a row, the last one partly
    // padding.
    size_t row_bytes = (size_t(width) + 7) / 8;
    rows.clear();
    // The row pointers belong to the png struct, so the bytes are copied out before it is
    // destroyed.
    for (int y = 0; y < height; ++y) rows.insert(rows.end(), pointers[y], pointers[y] + row_bytes);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

// The image streams of a PDF, inflated, in file order.
std::vector<std::vector<unsigned char>> PdfImages(const std::string& pdf) {
    std::vector<std::vector<unsigned char>> images;
    // Captures width, height and compressed length. A dot does not match a newline here, so the
    // dictionary must stand on one line from /Subtype to /Length.
    std::regex image(R"(/Subtype /Image /Width (\d+) /Height (\d+) .*?/Length (\d+) >>\nstream\n)");
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), image), end; it != end; ++it) {
        size_t start = size_t(it->position(0) + it->length(0));
        size_t length = std::stoul((*it)[3]);
        // Size of the packed 1-bit image, as in ReadPng. It is also the room given to uncompress,
        // so a stream that inflates to more fails instead of overrunning the buffer.
        uLongf size = uLongf((std::stoul((*it)[1]) + 7) / 8 * std::stoul((*it)[2]));
        std::vector<unsigned char> out(size);
        if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(pdf.data() + start), uLong(length)) != Z_OK)
            out.clear();
        // A stream that fails to inflate still takes its place as an empty vector, so image k
        // keeps belonging to page k + 1.
        images.push_back(out);
    }
    return images;
}

TEST(Prnview, WritesOnePngPerPageAndOnePdf) {
    std::string dir;
    // The folder is handed back through `dir` because the PNGs are read from it further down; the
    // test then removes it itself.
    RunResult r = RunProgram("prnview", {"lpt2"}, {{"lpt2", TwoPagePcl()}}, "", &dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page 1: page-1.png\npage 2: page-2.png\nprintout.pdf: 2 pages\n");
    EXPECT_EQ(r.err, "");
    std::string pdf = r.files["printout.pdf"];
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    // The pages are objects 3 and 6, three numbers apart. Two objects before them and three for
    // each page make 2 + 3 * 2 = 8, the last object checked below.
    EXPECT_NE(pdf.find("/Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 2"), std::string::npos);
    // Every cross-reference entry points at its object.
    size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    // Fatal on failure, since the offsets below are all counted from this position.
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    for (int object = 1; object <= 8; ++object) {
        // Skips "xref\n" (5 bytes) and the subsection line "0 9\n" (4 bytes). Entries are 20 bytes
        // long and begin with a ten-digit offset; entry 0 is the free one, so object 3 is found 60
        // bytes into the entries.
        size_t offset = std::stoul(pdf.substr(xref + 5 + 4 + 20 * size_t(object), 10));
        // The compared length is the object number's digits plus the 6 characters of " 0 obj".
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0)
            << object;
    }
    // Each stream is exactly its /Length long.
    std::regex stream(R"(/Length (\d+) >>\nstream\n)");
    int streams = 0;
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), stream), end; it != end; ++it, ++streams) {
        size_t data_end = size_t(it->position(0) + it->length(0)) + std::stoul((*it)[1]);
        EXPECT_EQ(pdf.compare(data_end, 11, "\nendstream\n"), 0);
    }
    // Two streams a page, of which one is the image that PdfImages finds.
    EXPECT_EQ(streams, 4);
    // The PDF's pages are the PNGs' pixels.
    auto images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 2u);
    for (int page = 1; page <= 2; ++page) {
        int width = 0, height = 0;
        std::vector<unsigned char> rows;
        ASSERT_TRUE(ReadPng(dir + "/page-" + std::to_string(page) + ".png", width, height, rows));
        EXPECT_EQ(width, kA4.width);
        EXPECT_EQ(height, kA4.height);
        EXPECT_EQ(images[size_t(page) - 1], rows);
        // A set bit is white in 1-bit gray, so rows made up entirely of 0xFF would be a blank
        // page.
        EXPECT_NE(std::count(rows.begin(), rows.end(), 0xFF), std::ptrdiff_t(rows.size()));
    }
    // Guards against the same page being written twice, which the comparisons with the PNGs alone
    // would let through.
    EXPECT_NE(images[0], images[1]);
    RemoveTree(dir);
}

TEST(Prnview, OutputFolder) {
    std::string dir;
    RunResult r = RunProgram("prnview", {"-o", "pages", "lpt1"}, {{"lpt1", TwoPagePcl()}}, "", &dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page 1: pages/page-1.png\npage 2: pages/page-2.png\npages/printout.pdf: 2 pages\n");
    for (const char* name : {"page-1.png", "page-2.png", "printout.pdf"})
        EXPECT_FALSE(ReadFile(dir + "/pages/" + name).empty()) << name;
    // With -o nothing may land beside the spool file.
    EXPECT_EQ(r.files.count("page-1.png"), 0u);
    RemoveTree(dir);
}

// Each page and the printout take their names only whole: a write that
// fails leaves the older file as it was, never a cut one.
TEST(Prnview, AFailedWriteLeavesTheOlderFilesAsTheyWere) {
    TempDir d;
    std::string busy;  // a second page of many more marks than the first
    // Scatters the marks so that they compress badly: k = 59 lands at x = 100 + 2183 % 2000 = 283
    // and y = 100 + 3127 % 3000 = 227.
    for (int k = 0; k < 60; k++) busy += Goto(100 + k * 37 % 2000, 100 + k * 53 % 3000) + "1";
    // TwoPagePcl already ends its second page, so the busy one becomes page-3.png.
    WriteFile(d / "lpt1", TwoPagePcl() + busy + "\f");
    // This unlimited run supplies the file sizes from which the limits are chosen.
    ASSERT_EQ(RunProgramIn(d.path, "prnview", {"-o", ".", "lpt1"}).status, 0);
    const size_t png1 = ReadFile(d / "page-1.png").size(), png2 = ReadFile(d / "page-3.png").size();
    // The second limit, png1 + 1, must let page 1 through and stop page 3.
    ASSERT_GT(png2, png1 + 1);  // the last page holds more
    const char* names[] = {"page-1.png", "page-3.png", "printout.pdf"};
    for (const char* name : names) WriteFile(d / name, std::string("older ") + name);
    struct Case {
        size_t limit;
        std::string err;
        // Whether page 1 was replaced before the failure. The case with false has to run first,
        // because the other one overwrites the older page-1.png for good.
        bool first_new;
    } cases[] = {
        {png1 / 2, "prnview: cannot write ./page-1.png: File too large\n", false},
        {png1 + 1, "prnview: cannot write ./page-3.png: File too large\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        RunResult r;
        {
            // The limit lives in this block alone, so it covers the run and is gone before the
            // checks.
            FileSizeLimit limit(c.limit);
            r = RunProgramIn(d.path, "prnview", {"-o", ".", "lpt1"});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // A failure on one page keeps the PDF from being replaced, even when earlier pages were
        // written.
        EXPECT_EQ(ReadFile(d / "printout.pdf"), "older printout.pdf");
        EXPECT_EQ(ReadFile(d / "page-1.png") != "older page-1.png", c.first_new);
        EXPECT_EQ(ReadFile(d / "page-3.png"), "older page-3.png");
    }
    EXPECT_EQ(TemporaryFilesIn(d.path), std::vector<std::string>{});
}

TEST(Prnview, ErrorsAndUsage) {
    const std::string try_help = "\nTry 'prnview --help' for more information.\n";
    // Starts with the closing quote of the rejected value, so that '0 plus this text forms the
    // whole message.
    const std::string pages = "' (pages: 3, 2-5, or -2 for the last two)" + try_help;
    // Status 1 is for a spool file that cannot be used, 2 for a bad command line. The usage cases
    // supply no files, yet expect the usage error, so options are checked before the spool file is
    // read. The oversized stream exceeds kMaxSpoolBytes by just the reset in front of it.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        int status;
        std::string err;
    } cases[] = {
        {{"lpt2"}, {}, 1, "prnview: cannot read lpt2: No such file or directory\n"},
        {{"lpt2"},
         {{"lpt2", "just text\r\n\f"}},
         1,
         "prnview: lpt2: not a LaserJet (PCL) or EPSON (ESC/P) printer stream\n"},
        {{"lpt2"}, {{"lpt2", Esc("E") + Esc("*c0F")}}, 1, "prnview: lpt2: the stream prints no page\n"},
        {{"lpt2"},
         {{"lpt2", Esc("E") + std::string(kMaxSpoolBytes, '\f')}},
         1,
         "prnview: cannot read lpt2: larger than 64 MiB\n"},
        {{}, {}, 2, "prnview: Missing the SPOOLFILE" + try_help},
        {{"-o"}, {}, 2, "prnview: Option '-o' needs a value" + try_help},
        {{"-o", "x"}, {}, 2, "prnview: Missing the SPOOLFILE" + try_help},
        {{"a", "b"}, {}, 2, "prnview: Too many arguments: 'b'" + try_help},
        {{"-x", "a"}, {}, 2, "prnview: Unrecognized option: '-x'" + try_help},
        {{"-o", "a", "-o", "b", "lpt2"}, {}, 2, "prnview: Option '-o' given twice" + try_help},
        {{"-p", "0", "lpt2"}, {}, 2, "prnview: Bad -p: '0" + pages},
        {{"-p", "4-2", "lpt2"}, {}, 2, "prnview: Bad -p: '4-2" + pages},
        {{"-p", "2-", "lpt2"}, {}, 2, "prnview: Bad -p: '2-" + pages},
        {{"-p", "x", "lpt2"}, {}, 2, "prnview: Bad -p: 'x" + pages},
        {{"-p", "--1", "lpt2"}, {}, 2, "prnview: Bad -p: '--1" + pages},
        {{"-p", "+3", "lpt2"}, {}, 2, "prnview: Bad -p: '+3" + pages},
        {{"-p", "3", "lpt2"}, {{"lpt2", TwoPagePcl()}}, 1, "prnview: lpt2 holds 2 pages: -p 3 chooses none\n"},
    };
    for (const Case& c : cases) {
        RunResult r = RunProgram("prnview", c.args, c.files);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files.count("printout.pdf") + r.files.count("page-1.png"), 0u);
    }
}

TEST(Prnview, OneWarningLinePerKindOfSkippedCommand) {
    // The two *b#W commands must swallow their data, "ab" and "c", and they count as one kind
    // because the number is left out of the name.
    std::string s = TwoPagePcl() + Esc("*b2W") + "ab" + Esc("*b1W") + "c" + Esc("&u600D") + "1\f";
    RunResult r = RunProgram("prnview", {"lpt2"}, {{"lpt2", s}});
    EXPECT_EQ(r.status, 0);
    // The lines are sorted by command, not by stream order: &u#D comes first although it was sent
    // last.
    EXPECT_EQ(r.err, "prnview: skipped ESC &u#D (1 time)\nprnview: skipped ESC *b#W (2 times)\n");
    // Three pages and the PDF line; the warnings stay out of standard output.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

// A printout whose fonts were never sent (the editor's font question
// answered n) says so in one line, whatever else the stream skips.
TEST(Prnview, SaysWhenAPrintoutUsesFontsTheStreamDoesNotDownload) {
    FixtureFont f;
    std::string font = DownloadHeader(1030, f) + SolidCharacter('a', 0, 9, 10, 10) + Esc("*c1030d5F");
    std::string user = DefineUser('A', 'B', 0, {0x7f, 0, 0x41, 0, 0x41, 0, 0x41, 0, 0x7f, 0, 0});
    const std::string answer = ": answer y to orvane's font question to send the fonts\n";
    // A font counts as missing when text is printed in it without an earlier download. Text in the
    // printer's own font, like the "x" on a first page, does not count, and a later download does
    // not excuse an earlier page.
    struct Case {
        const char* what;
        std::string stream, err;
    } cases[] = {
        {"LaserJet, downloaded", Esc("E") + font + Esc("(1030X") + "a\f", ""},
        {"LaserJet, not downloaded", Esc("E") + Esc("(1030X") + "a\f",
         "prnview: lpt2: page 1 uses soft font 1030 before the file downloads it" + answer},
        // Once for the stream: every font it lacks, and the first page.
        {"LaserJet, two fonts on two pages",
         Esc("E") + "x\f" + Esc("(1020X") + "a" + Esc("(1030X") + "a\f" + Esc("(1020X") + "a" + Esc("*b1W") + "c\f",
         "prnview: lpt2: page 2 uses soft fonts 1020 and 1030 before the file downloads them" + answer +
             "prnview: skipped ESC *b#W (1 time)\n"},
        // An old printout before the download of a later run.
        {"LaserJet, downloaded later", Esc("E") + Esc("(1030X") + "a\f" + font + Esc("(1030X") + "a\f",
         "prnview: lpt2: page 1 uses soft font 1030 before the file downloads it" + answer},
        // Deleted and selected again is not the missing download.
        {"LaserJet, deleted", Esc("E") + font + Esc("*c0F") + Esc("(1030X") + "a\f", ""},
        {"EPSON, defined", Esc("@") + user + "x" + Esc("%1") + "AB\f", ""},
        {"EPSON, copied from ROM", Esc("@") + Esc(":") + std::string(3, '\0') + Esc("%1") + "AB\f", ""},
        {"EPSON, ROM only", Esc("@") + Esc("%0") + "AB\f", ""},
        {"EPSON, not defined", Esc("@") + "x" + Esc("%1") + "AB\f" + Esc("%1") + "\f",
         "prnview: lpt2: page 1 uses the download character set before the file defines it" + answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunProgram("prnview", {"lpt2"}, {{"lpt2", c.stream}});
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares all of the error output, so a warning repeated for a second page or font would
        // fail too.
        EXPECT_EQ(r.err, c.err);
    }
}

// Pages chosen with -p are drawn as they are drawn in a run over all pages,
// and named by their number in the stream.
TEST(Prnview, ChoosesPagesByNumber) {
    FixtureFont f;
    std::string s = Esc("E") + DownloadHeader(3, f) + SolidCharacter('1', 0, 9, 10, 10) + Esc("(3X");
    // Page k holds k marks starting at x = 100 * k, so no two pages look alike and a wrongly
    // numbered one is noticed. The font is selected once, before page 1, so skipped pages'
    // commands still have to take effect.
    for (int k = 1; k <= 5; ++k) s += Goto(100 * k, 100) + std::string(size_t(k), '1') + "\f";
    std::string all_dir;
    RunResult all = RunProgram("prnview", {"lpt2"}, {{"lpt2", s}}, "", &all_dir);
    ASSERT_EQ(all.status, 0) << all.err;
    struct Case {
        // Out of five pages, -2 means 4 and 5, -9 asks for more than there are and gets all, and
        // 4-99 ends at page 5.
        std::string range;
        std::vector<int> pages;
    } cases[] = {{"3", {3}}, {"2-4", {2, 3, 4}}, {"-2", {4, 5}}, {"-9", {1, 2, 3, 4, 5}}, {"4-99", {4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::string dir;
        RunResult r = RunProgram("prnview", {"-p", c.range, "lpt2"}, {{"lpt2", s}}, "", &dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::string want;
        for (int k : c.pages) {
            std::string name = "page-" + std::to_string(k) + ".png";
            want += "page " + std::to_string(k) + ": " + name + "\n";
            // The files must match byte for byte, under the same stream number as in the full run.
            EXPECT_EQ(ReadFile(dir + "/" + name), ReadFile(all_dir + "/" + name));
        }
        want += "printout.pdf: " + std::to_string(c.pages.size()) + (c.pages.size() == 1 ? " page\n" : " pages\n");
        EXPECT_EQ(r.out, want);
        RemoveTree(dir);
    }
    RemoveTree(all_dir);
}

}  // namespace

}  // namespace vexmoor
