// An EPSON spool file through prnview's ESC/P interpreter.
#include "escp.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetup();
    RenderLog log;
    int pages = 0;
    RenderEscp(std::string_view(reinterpret_cast<const char*>(data), size),
              [&pages](const Page& page) {
                  if (page.width <= 0 || page.height <= 0 ||
                      page.ink.size() != size_t(page.width) * size_t(page.height))
                      Broken("a page whose ink does not fit its size");
                  return ++pages <= kMaxPages;
              },
              log);
    if (pages > kMaxPages) Broken("more pages than the interpreter may emit");
    return 0;
}
