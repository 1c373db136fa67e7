/*
 * Reads a spool file whole, finds out its printer language and has the matching renderer pass the
 * chosen pages to a callback, which writes a PNG and adds the page to one PDF. The callback and
 * the code after the render share the page counter and the failure text; from these and the log
 * come the warnings, the closing of the PDF and the exit status. A choice counted from the end
 * needs the total, so the stream is then rendered twice, the first time for counting.
 */
#include "prnview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "cli.h"
#include "escp.h"
#include "gitclone.h"
#include "number.h"
#include "output.h"
#include "pcl.h"
#include "stream.h"

namespace vexmoor {

namespace {

constexpr char PROGRAM[] = "prnview";

const About ABOUT{PROGRAM,
                  "Usage: prnview [-o FOLDER] [-p PAGES] SPOOLFILE\n"
                  "Draws what a LaserJet (PCL) or EPSON (ESC/P) printer would print from\n"
                  "SPOOLFILE: page-1.png, page-2.png, ... and printout.pdf, in FOLDER or here.\n"
                  "\n"
                  "  -o FOLDER              write the pages into FOLDER\n"
                  "  -p PAGES               draw only these pages: 3, 2-5, or -2 for the last two\n",
                  "See prnview(1).\n"};

// Pages count from 1, so 0 is refused.
bool PageNumber(const std::string& text, int* n) { return DecimalDigits(text, n) && *n >= 1; }

// "3", "2-5", or "-2" (the last two: `from_end` set, counted once the
// stream's pages are known).
bool ParseRange(const std::string& text, PageChoice* choice, int* from_end) {
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!PageNumber(text, &choice->first)) return false;
        choice->last = choice->first;
        return true;
    }
    // A leading dash leaves choice untouched; PrnviewMain fills it in after counting the pages.
    if (dash == 0) return PageNumber(text.substr(1), from_end);
    return PageNumber(text.substr(0, dash), &choice->first) && PageNumber(text.substr(dash + 1), &choice->last) &&
           choice->last >= choice->first;
}

// Everything but PCL goes to the ESC/P renderer, so an unknown kind must be turned away before the
// call.
void Render(StreamKind kind, std::string_view data, const PageOut& out, RenderLog& log, const PageChoice& choice) {
    if (kind == StreamKind::kPcl) RenderPcl(data, out, log, choice);
    else RenderEscp(data, out, log, choice);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// "soft font 1030", "soft fonts 1020, 1030 and 1100".
std::string SoftFonts(const std::set<int>& ids) {
    std::string text = ids.size() == 1 ? "soft font" : "soft fonts";
    size_t left = ids.size();
    for (int id : ids) {
        text += " " + std::to_string(id);
        // left is what remains after this id: with three ids it goes 2, 1, 0 and gives a comma, an
        // "and", then nothing.
        if (--left > 1) text += ",";
        else if (left == 1) text += " and";
    }
    return text;
}

// Without its fonts a printout is a page of wrong characters: one line says why.
void WarnFontsNotDownloaded(const std::string& input, const RenderLog& log) {
    std::string what;
    if (!log.fonts_not_downloaded.empty())
        what = SoftFonts(log.fonts_not_downloaded) + " before the file downloads " +
               (log.fonts_not_downloaded.size() == 1 ? "it" : "them");
    else if (log.user_set_not_defined) what = "the download character set before the file defines it";
    else return;
    std::fprintf(stderr, "prnview: %s: page %d uses %s: answer y to orvane's font question to send the fonts\n",
                 SafeLine(input).c_str(), log.page_without_fonts, what.c_str());
}

}  // namespace

int PrnviewMain(int argc, char** argv) {
    std::string folder, range;
    bool has_folder = false, has_range = false;
    PageChoice choice;
    int from_end = 0;
    auto take = [&](int option, const char* arg, std::string* error) {
        // Flags, not the strings, record what was given, so a second -o is caught even after an
        // empty first one.
        bool& given = option == 'o' ? has_folder : has_range;
        if (given) {
            *error = std::string("Option '-") + char(option) + "' given twice";
            return false;
        }
        given = true;
        if (option == 'o') {
            folder = arg;
        } else if (!ParseRange(range = arg, &choice, &from_end)) {
            *error = "Bad -p: '" + range + "' (pages: 3, 2-5, or -2 for the last two)";
            return false;
        }
        return true;
    };
    std::vector<std::string> operands;
    if (int status = ReadOptions(argc, argv, ABOUT, "o:p:", nullptr, take, &operands); status >= 0) return status;
    if (operands.empty()) return UsageError(PROGRAM, "Missing the SPOOLFILE");
    if (operands.size() > 1) return UsageError(PROGRAM, "Too many arguments: '" + operands[1] + "'");
    const std::string& input = operands[0];
    ReportMissingMergeDriver(stderr);

    std::string data, error;
    if (!ReadSpool(input, data, &error)) return FailedRun(PROGRAM, "cannot read " + input + ": " + error);
    StreamKind kind = DetectStream(data);
    if (kind == StreamKind::kUnknown)
        return FailedRun(PROGRAM, input + ": not a LaserJet (PCL) or EPSON (ESC/P) printer stream");
    // An existing folder is fine. Only the last level of the path is made, so a missing parent
    // fails the run.
    if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return FailedRun(PROGRAM, "cannot make folder " + folder + ": " + std::strerror(errno));

    if (from_end > 0) {  // the last pages: counted first, without drawing
        RenderLog count;
        Render(
            kind, data, [](const Page&) { return true; }, count, PageChoice{INT_MAX, INT_MAX});
        // With 5 pages, -2 gives 4 to 5 and -9 is held at 1 to 5. No pages gives 1 to 0, which
        // chooses nothing.
        choice.first = std::max(1, count.pages - from_end + 1);
        choice.last = count.pages;
    }

    PdfWriter pdf;
    std::string pdf_path = InFolder(folder, kPdfName);
    int pages = 0;
    std::string failure;
    // Names rely on pages arriving in order and without gaps from choice.first: with -p 4-5 the
    // first call writes page-4.png. False passes a failure on to the renderer; its text waits in
    // failure until the warnings are out.
    PageOut out = [&](const Page& page) {
        // Named by the page's number in the stream.
        std::string name = InFolder(folder, "page-" + std::to_string(choice.first + pages) + ".png");
        if (!WritePng(page, name, &error)) {
            failure = "cannot write " + name + ": " + error;
            return false;
        }
        // Opened with the first page only, after its PNG is written, so a stream without pages
        // never touches the PDF.
        if (pages == 0 && !OpenPdf(pdf, pdf_path, &error)) {
            failure = "cannot write " + pdf_path + ": " + error;
            return false;
        }
        AddPdfPage(pdf, page);
        ++pages;
        std::printf("page %d: %s\n", choice.first + pages - 1, SafeLine(name).c_str());
        // Shows each page's line at once even when the output is a pipe.
        std::fflush(stdout);
        return true;
    };
    RenderLog log;
    Render(kind, data, out, log, choice);

    WarnFontsNotDownloaded(input, log);
    for (const auto& [what, count] : log.skipped)
        std::fprintf(stderr, "prnview: skipped %s (%d time%s)\n", what.c_str(), count, count == 1 ? "" : "s");
    // Pages chosen (all of them, unless -p says otherwise) but past what one run draws.
    int chosen = std::min(choice.last, log.pages) - choice.first + 1;
    // With -p 2-9 of 5 pages, chosen is 5 - 2 + 1 = 4. A range past the end gives zero or less and
    // stays silent here.
    if (failure.empty() && chosen > pages && pages > 0)
        std::fprintf(stderr, "prnview: %s holds %d pages; pages %d to %d drawn, choose others with -p\n",
                     SafeLine(input).c_str(), log.pages, choice.first, choice.first + pages - 1);
    // After a page that could not be written, the older printout stays.
    if (pages > 0 && failure.empty()) {
        if (!ClosePdf(pdf, &error)) return FailedRun(PROGRAM, "cannot write " + pdf_path + ": " + error);
        std::printf("%s: %d page%s\n", SafeLine(pdf_path).c_str(), pages, pages == 1 ? "" : "s");
    }
    // Comes before the tests for no pages: a failure on the very first page also leaves pages at
    // 0, and the range or the stream would get the blame.
    if (!failure.empty()) return FailedRun(PROGRAM, failure);
    if (pages == 0 && log.pages > 0 && !range.empty())
        return FailedRun(PROGRAM, input + " holds " + std::to_string(log.pages) + " page" +
                                      (log.pages == 1 ? "" : "s") + ": -p " + range + " chooses none");
    if (pages == 0) return FailedRun(PROGRAM, input + ": the stream prints no page");
    return 0;
}

}  // namespace vexmoor
