// Page images out: one PNG per page, and one PDF that holds every page as a
// 1-bit image at the page's own resolution.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "outputfile.h"
#include "page.h"

namespace vexmoor {

// Rows of the page packed 8 pixels to a byte, most significant bit first,
// 1 = white: the layout that both PNG and PDF take for 1-bit grey.
std::vector<unsigned char> PackRows(const Page& page);

bool WritePng(const Page& page, const std::string& path, std::string* error);

// A PDF written page by page, so that only one page is ever held in memory;
// it takes its name only once it is whole (outputfile.h), as each page does.
struct PdfWriter {
    OutputFile out;
    FILE* file = nullptr;       // out's stream
    std::vector<long> offsets;  // byte offset of each object, by number - 1
    std::vector<int> page_objects;
    bool failed = false;
};

bool OpenPdf(PdfWriter& pdf, const std::string& path, std::string* error);
void AddPdfPage(PdfWriter& pdf, const Page& page);
bool ClosePdf(PdfWriter& pdf, std::string* error);

}  // namespace vexmoor
