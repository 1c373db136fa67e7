#include "prnview.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "escp.h"
#include "output.h"
#include "pcl.h"
#include "stream.h"

namespace {

int Usage() {
    std::fputs("usage: prnview [-o folder] spoolfile\n", stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "prnview: %s\n", message.c_str());
    return 1;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

int PrnviewMain(int argc, char** argv) {
    std::string folder, input;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc && folder.empty()) folder = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && input.empty()) input = arg;
        else return Usage();
    }
    if (input.empty()) return Usage();

    std::string data, error;
    if (!ReadSpool(input, data, error)) return Fail("cannot read " + input + ": " + error);
    StreamKind kind = DetectStream(data);
    if (kind == StreamKind::kUnknown) return Fail(input + ": not a LaserJet (PCL) or EPSON (ESC/P) printer stream");
    if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail("cannot make folder " + folder + ": " + std::strerror(errno));

    PdfWriter pdf;
    std::string pdf_path = InFolder(folder, kPdfName);
    int pages = 0;
    std::string failure;
    PageOut out = [&](const Page& page) {
        std::string name = InFolder(folder, "page-" + std::to_string(pages + 1) + ".png");
        if (!WritePng(page, name, error)) {
            failure = "cannot write " + name + ": " + error;
            return false;
        }
        if (pages == 0 && !OpenPdf(pdf, pdf_path, error)) {
            failure = "cannot write " + pdf_path + ": " + error;
            return false;
        }
        AddPdfPage(pdf, page);
        ++pages;
        std::printf("page %d: %s\n", pages, name.c_str());
        std::fflush(stdout);
        return true;
    };
    RenderLog log;
    if (kind == StreamKind::kPcl) RenderPcl(data, out, log);
    else RenderEscp(data, out, log);

    for (const auto& [what, count] : log.skipped)
        std::fprintf(stderr, "prnview: skipped %s (%d time%s)\n", what.c_str(), count, count == 1 ? "" : "s");
    if (pages > 0) {
        if (!ClosePdf(pdf, error)) return Fail("cannot write " + pdf_path + ": " + error);
        std::printf("%s: %d page%s\n", pdf_path.c_str(), pages, pages == 1 ? "" : "s");
    }
    if (!failure.empty()) return Fail(failure);
    if (pages == 0) return Fail(input + ": the stream prints no page");
    return 0;
}
