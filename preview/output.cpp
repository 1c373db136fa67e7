/*
 * Packs a page's ink into 1-bit rows and writes them out, either as a PNG through libpng or as an
 * image in a growing PDF. Both writers take their stream from an OutputFile and finish through it.
 * The PDF needs its calls in order: OpenPdf, AddPdfPage for each page, then ClosePdf, which turns
 * the byte offsets gathered on the way into the cross-reference table. A failed compression is
 * only remembered in between, and ClosePdf reports it.
 */
#include "output.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace vexmoor {

// The page must hold ink: an undrawn page has a size but an empty grid.
std::vector<unsigned char> PackRows(const Page& page) {
    size_t row_bytes = (size_t(page.width) + 7) / 8;
    // Starting from white keeps the spare bits at a row's end white: 2550 pixels take 319 bytes,
    // or 2552 bits, so two are left over.
    std::vector<unsigned char> rows(row_bytes * size_t(page.height), 0xFF);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.ink.data() + size_t(y) * size_t(page.width);
        unsigned char* dst = rows.data() + size_t(y) * row_bytes;
        int whole = page.width / 8 * 8;
        for (int x = 0; x < whole; x += 8) {
            // Eight dots of 0 or 1 into one byte, the first dot in the top
            // bit: each byte's bit lands on its own place in the top byte.
            uint64_t v;
            std::memcpy(&v, src + x, sizeof v);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            // The factor's set bits lie 9 apart and the dots 8 apart, so dot k reaches bit 63 - k
            // and no two products share a bit, which rules out carries. Dots 1,0,0,0,0,0,0,1 give
            // 0x81, inverted to 0x7E because 1 means white.
            dst[x >> 3] = static_cast<unsigned char>(~((v * 0x8040201008040201ULL) >> 56));
        }
        for (int x = whole; x < page.width; ++x)
            if (src[x]) dst[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7)));
    }
    return rows;
}

bool WritePng(const Page& page, const std::string& path, std::string* error) {
    OutputFile out;
    std::string line;
    FILE* f = out.Begin(path, &line) ? out.Stream() : nullptr;
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    // libpng's failures end in one line of ours, with the write's reason.
    int failed_errno = 0;
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, &failed_errno,
        [](png_structp p, png_const_charp) {
            *static_cast<int*>(png_get_error_ptr(p)) = errno;
            png_longjmp(p, 1);
        },
        [](png_structp, png_const_charp) {});
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, since it is also null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // Built before setjmp, so that a jump back to it does not bypass the vectors' destructors.
    std::vector<unsigned char> rows = PackRows(page);
    std::vector<png_bytep> pointers(size_t(page.height));
    size_t row_bytes = (size_t(page.width) + 7) / 8;
    for (size_t y = 0; y < pointers.size(); ++y) pointers[y] = rows.data() + y * row_bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = failed_errno != 0 ? std::strerror(failed_errno) : "PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG states resolution in dots per metre, rounded here to the nearest whole: 300 dpi gives
    // 11811.
    png_uint_32 per_metre = png_uint_32(page.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    png_set_rows(png, info, pointers.data());
    // Cleared so that a leftover errno is not reported as the reason for a failed write.
    errno = 0;
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!out.Finish(&line)) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// Objects 1 and 2 are the catalogue and the page tree, written last.
void BeginObject(PdfWriter& pdf, int number) {
    // Object numbers start at 1. The offset has to be taken before the object's first byte is
    // written, because the cross-reference table points there.
    if (pdf.offsets.size() < size_t(number)) pdf.offsets.resize(size_t(number), 0);
    pdf.offsets[size_t(number) - 1] = std::ftell(pdf.file);
    std::fprintf(pdf.file, "%d 0 obj\n", number);
}

}  // namespace

bool OpenPdf(PdfWriter& pdf, const std::string& path, std::string* error) {
    std::string line;
    pdf.file = pdf.out.Begin(path, &line) ? pdf.out.Stream() : nullptr;
    if (!pdf.file) {
        *error = std::strerror(errno);
        return false;
    }
    std::fputs("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", pdf.file);
    // Reserves the slots of objects 1 and 2, so the first page's objects start at 3.
    pdf.offsets.assign(2, 0);
    return true;
}

void AddPdfPage(PdfWriter& pdf, const Page& page) {
    if (!pdf.file || pdf.failed) return;
    std::vector<unsigned char> rows = PackRows(page);
    // On input `packed` is the buffer's size; compress2 replaces it with the compressed length,
    // which is what gets written.
    uLongf packed = compressBound(uLong(rows.size()));
    std::vector<unsigned char> deflated(packed);
    // Checked before anything of this page is written. Once `failed` is set, further pages are
    // skipped.
    if (compress2(deflated.data(), &packed, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
        pdf.failed = true;
        return;
    }
    // Each page takes three numbers in a row: 3, 4 and 5, then 6, 7 and 8. They can be used before
    // their objects exist, as readers find objects through the offsets.
    int page_object = int(pdf.offsets.size()) + 1;
    int image = page_object + 1, contents = page_object + 2;
    // PDF measures in points, 72 to the inch: 2550 pixels at 300 dpi become 612.
    double w = page.width * 72.0 / page.dpi, h = page.height * 72.0 / page.dpi;
    char draw[128];
    // An image fills a 1 by 1 square, which the matrix stretches to the page. The returned length
    // serves as the stream's /Length, so it must match the text exactly.
    int draw_length = std::snprintf(draw, sizeof draw, "q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q", w, h);

    BeginObject(pdf, page_object);
    std::fprintf(pdf.file,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] "
                 "/Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>\nendobj\n",
                 w, h, image, contents);
    BeginObject(pdf, image);
    std::fprintf(pdf.file,
                 "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                 "/BitsPerComponent 1 /Filter /FlateDecode /Length %lu >>\nstream\n",
                 page.width, page.height, static_cast<unsigned long>(packed));
    std::fwrite(deflated.data(), 1, packed, pdf.file);
    std::fputs("\nendstream\nendobj\n", pdf.file);
    BeginObject(pdf, contents);
    std::fprintf(pdf.file, "<< /Length %d >>\nstream\n%s\nendstream\nendobj\n", draw_length, draw);
    pdf.page_objects.push_back(page_object);
}

bool ClosePdf(PdfWriter& pdf, std::string* error) {
    if (!pdf.file) return false;
    // Written last because the page tree lists every page object, and those are known only now.
    BeginObject(pdf, 1);
    std::fputs("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", pdf.file);
    BeginObject(pdf, 2);
    std::fputs("<< /Type /Pages /Kids [", pdf.file);
    for (int object : pdf.page_objects) std::fprintf(pdf.file, " %d 0 R", object);
    std::fprintf(pdf.file, " ] /Count %zu >>\nendobj\n", pdf.page_objects.size());
    long xref = std::ftell(pdf.file);
    std::fprintf(pdf.file, "xref\n0 %zu\n0000000000 65535 f \n", pdf.offsets.size() + 1);
    // Each entry must be exactly 20 bytes, hence the space before the newline.
    for (long offset : pdf.offsets) std::fprintf(pdf.file, "%010ld 00000 n \n", offset);
    std::fprintf(pdf.file, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", pdf.offsets.size() + 1,
                 xref);
    // From here a second ClosePdf returns false and AddPdfPage does nothing.
    pdf.file = nullptr;
    // Whole and on the disk, or the older printout stays as it was.
    std::string line;
    if (pdf.failed) {
        pdf.out.Abandon();
        *error = "compression failed";
        return false;
    }
    if (!pdf.out.Finish(&line)) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vexmoor
