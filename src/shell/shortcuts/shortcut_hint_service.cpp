#include "shell/shortcuts/shortcut_hint_service.h"

#include "common/i18n/translation.h"
#include "shell/shortcuts/shortcut_service.h"

namespace kw {

std::optional<QString> ShortcutHintService::commandLabel(
    const QString& commandId, const std::optional<std::vector<ShortcutScope>>& scopes) {
  auto* shortcuts = tryFind<ShortcutService>();
  if (!shortcuts) return std::nullopt;
  return shortcuts->shortcutLabelForCommand(commandId, scopes);
}

QString ShortcutHintService::commandTooltip(const QString& labelKey, const QString& commandId,
                                            const std::optional<std::vector<ShortcutScope>>& scopes) {
  const std::optional<QString> label = commandLabel(commandId, scopes);
  if (!label || label->isEmpty()) return labelKey;
  return tr(labelKey) + QStringLiteral(" (") + *label + u')';
}

}  // namespace kw
