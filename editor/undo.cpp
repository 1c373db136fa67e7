/*
 * Appends a change to the undo log after cutting the redoable tail: 5 steps with done at 3 become
 * 4.
 */
#include "undo.h"

namespace vexmoor {

void RecordStep(UndoLog& log, const SquareEdit& e) {
    log.steps.erase(log.steps.begin() + std::ptrdiff_t(log.done), log.steps.end());
    log.steps.push_back(e);
    if (log.steps.size() > UNDO_STEPS) log.steps.pop_front();
    log.done = log.steps.size();
}

}  // namespace vexmoor
