#pragma once

#include "shell/shortcuts/shortcut_scope.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// Shortcut labels for menus and tooltips.
class ShortcutHintService {
 public:
  // The command's shortcut label when a ShortcutService is registered.
  static std::optional<QString> commandLabel(
      const QString& commandId, const std::optional<std::vector<ShortcutScope>>& scopes = std::nullopt);

  // "Zoom in (Ctrl+=)": the translated label key with the shortcut, or the label
  // key itself, untranslated, when there is no shortcut (tooltips translate
  // their text when shown).
  static QString commandTooltip(const QString& labelKey, const QString& commandId,
                                const std::optional<std::vector<ShortcutScope>>& scopes = std::nullopt);
};

}  // namespace kw
