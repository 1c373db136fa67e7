// The page's own files, built into the program from web/page/.
#pragma once

namespace vexmoor {

extern const char PAGE_HTML[];
extern const char PAGE_JS[];
extern const char PAGE_CSS[];
extern const char PAGE_EDIT_JS[];  // the editing half, served with --edit
extern const char PAGE_EDIT_CSS[];

}  // namespace vexmoor
