#pragma once

#include "blueprint_core/models/compiled_blueprint.h"

#include <QString>

#include <optional>

namespace kw {

class BlueprintNodeCatalog;

// A plan rebuilt from a shipped bundle runs without the compiler: its node
// types must be known, its size within the compiler's limits, and every
// order, subscription and wire must name its own nodes. The first problem
// found, or nothing.
std::optional<QString> checkBundlePlan(const CompiledBlueprint& compiled, BlueprintNodeCatalog& catalog);

}  // namespace kw
