/*
 * Pulls a spool file into memory in bounded chunks and weighs the escape sequences at its front to
 * tell PCL from ESC/P. ReadSpool reports failure through its return value and *error, while
 * DetectStream works on bytes already held and answers kUnknown when the scores tie. Neither keeps
 * state between calls.
 */
#include "stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexmoor {

bool ReadSpool(const std::string& path, std::string& data, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    data.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        // Tested before the append, so data never grows past the limit; a file of exactly 64 MiB
        // still passes.
        if (data.size() + n > kMaxSpoolBytes) {
            *error = "larger than " + std::to_string(kMaxSpoolBytes >> 20) + " MiB";
            return false;
        }
        data.append(buffer, n);
    }
    // fread returns 0 at end of file and on a read error alike; ferror tells them apart.
    if (std::ferror(f.get())) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

bool Lower(unsigned char b) { return b >= 96 && b <= 126; }
bool Digit(unsigned char b) { return (b >= '0' && b <= '9') || b == '+' || b == '-'; }

}  // namespace

StreamKind DetectStream(std::string_view d) {
    // The first escape sequences decide: ESC E or parameterised PCL forms
    // (ESC * c, ESC ( 1100 X, ...) against ESC @ and the binary-parameter
    // forms of ESC/P (ESC ! n, ESC & NUL, ESC A n).
    int pcl = 0, escp = 0, seen = 0;
    for (size_t i = 0; i + 1 < d.size() && seen < 32; ++i) {
        if (d[i] != 27) continue;
        ++seen;
        unsigned char c = d[i + 1];
        unsigned char n = i + 2 < d.size() ? d[i + 2] : 0;
        if (c == 'E') pcl += 4;
        else if (c == '@') escp += 4;
        else if (c == '!' || c == 'A' || (c == '&' && n == 0) || (c == '%' && n <= 1)) escp += 1;
        else if (c == '%' && (n == '0' || n == '1') && seen > 1) escp += 1;
        else if (c >= 33 && c <= 47 && (Lower(n) || Digit(n))) pcl += 1;
        // ESC E or ESC @ as the first escape scores 4 and settles it at once; later ones only add
        // to the sums.
        if (seen == 1 && pcl + escp >= 4) break;
    }
    if (pcl > escp) return StreamKind::kPcl;
    if (escp > pcl) return StreamKind::kEscp;
    return StreamKind::kUnknown;
}

}  // namespace vexmoor
