#pragma once

#include "blueprint_core/models/compiled_blueprint.h"
#include "blueprint_core/services/blueprint_compile_issue.h"

#include <optional>
#include <vector>

namespace kw {

struct BlueprintCompileResult {
  bool ok = false;  // no issue of severity error
  std::vector<BlueprintCompileIssue> issues;
  std::optional<CompiledBlueprint> compiled;  // present only when ok
};

}  // namespace kw
