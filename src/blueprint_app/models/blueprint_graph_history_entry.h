#pragma once

#include "blueprint_core/models/blueprint_document.h"

namespace kw {

// One recorded edit: the document a command was given and the one it gave.
// Documents never change, so an entry stays valid however the editor moves on.
struct BlueprintGraphHistoryEntry {
  BlueprintDocumentPtr before;
  BlueprintDocumentPtr after;
};

}  // namespace kw
