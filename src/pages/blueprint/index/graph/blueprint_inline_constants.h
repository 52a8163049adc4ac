#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// The parameter that gives an input port a constant value on the node
// itself ("logic.compare"'s "right" takes "rightConst"); none for any other
// pair. The wiring and the card read the same table.
std::optional<QString> resolveInlineConstParamKey(const QString& inputKey, const QString& nodeTypeId);

// An inline constant counts only as a text that is not blank.
bool isUsableInlineConstValue(const Value* value);

}  // namespace kw
