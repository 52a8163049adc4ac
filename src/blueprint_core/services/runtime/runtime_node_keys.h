#pragma once
// A node's state key of one family, formed from its id once and kept with
// its hash, for the nodes that read and write it on every evaluation.
#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

// form(nodeId) as a Key; `form` is one of the per-node key functions of
// blueprint_runtime_state_keys.h. A node's own parameter text (a state
// node's "key") does as well as its id: it is kept by its text's block too.
Key nodeKey(QString (*form)(const QString&), const QString& nodeId);

}  // namespace kw::runtime
