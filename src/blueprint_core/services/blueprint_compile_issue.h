#pragma once

#include "blueprint_core/models/blueprint_enums.h"

#include <QString>

#include <optional>

namespace kw {

// One problem the compiler found in a document.
struct BlueprintCompileIssue {
  BlueprintIssueSeverity severity = BlueprintIssueSeverity::error;
  QString message;  // already translated
  std::optional<QString> nodeId{};
  std::optional<QString> connectionId{};
};

}  // namespace kw
