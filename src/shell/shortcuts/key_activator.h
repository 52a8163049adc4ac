#pragma once

#include "shell/shortcuts/logical_key_set.h"
#include "shell/shortcuts/single_activator.h"

#include <variant>

namespace kw {

// A key combination matcher: one of the two kinds the shortcut table uses.
using KeyActivator = std::variant<SingleActivator, LogicalKeySet>;

bool activatorAccepts(const KeyActivator& activator, const QKeyEvent& event);

}  // namespace kw
