#pragma once

// Pieces shared by the compiler's source files.

#include "blueprint_core/services/blueprint_compile_issue.h"
#include "common/i18n/translation.h"

#include <QString>

#include <optional>
#include <utility>

namespace kw::detail {

// An issue whose message is the key's text in the current language, with its
// "@" parameters replaced in the order given.
inline BlueprintCompileIssue compileIssue(BlueprintIssueSeverity severity, const QString& key,
                                          const TranslationParams& params = {},
                                          std::optional<QString> nodeId = std::nullopt,
                                          std::optional<QString> connectionId = std::nullopt) {
  return {.severity = severity,
          .message = tr(key, params),
          .nodeId = std::move(nodeId),
          .connectionId = std::move(connectionId)};
}

}  // namespace kw::detail
