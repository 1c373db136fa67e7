// A spool file through one of prnview's interpreters, checking every page it
// emits.
#pragma once

#include <string_view>

#include "page.h"
#include "support.h"

namespace vexmoor {

// The page callback counts before it answers, so page number kMaxPages still gets true. One page
// more gets false, and if the interpreter emits it the check after the call reports it.
inline int FuzzRender(void (*render)(std::string_view, const PageOut&, RenderLog&, const PageChoice&),
                      const uint8_t* data, size_t size) {
    FuzzSetup();
    RenderLog log;
    int pages = 0;
    render(
        std::string_view(reinterpret_cast<const char*>(data), size),
        [&pages](const Page& page) {
            // The sides are tested for being positive first, because the casts to size_t would
            // turn a negative one into a huge number.
            if (page.width <= 0 || page.height <= 0 || page.ink.size() != size_t(page.width) * size_t(page.height))
                Broken("a page whose ink does not fit its size");
            return ++pages <= kMaxPages;
        },
        log, PageChoice{});
    if (pages > kMaxPages) Broken("more pages than the interpreter may emit");
    return 0;
}

}  // namespace vexmoor
