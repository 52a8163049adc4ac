#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/key_activator.h"
#include "shell/shortcuts/shortcut_definition.h"
#include "shell/shortcuts/shortcut_intent.h"
#include "shell/shortcuts/shortcut_scope.h"

#include <QString>
#include <QStringList>

#include <tsl/ordered_map.h>

#include <optional>
#include <vector>

namespace kw {

// One entry of a host's key map.
struct ShortcutBinding {
  KeyActivator activator;
  ShortcutIntent intent;
};
using ShortcutIntentMap = std::vector<ShortcutBinding>;

// The process-wide table of shortcuts, in registration order, and the key
// maps and labels derived from it.
class ShortcutService : public Service {
 public:
  explicit ShortcutService(AppShortcutPlatform platform = currentAppShortcutPlatform()) : platform_(platform) {}

  static ShortcutService& to() { return find<ShortcutService>(); }

  // Stores each definition under its id; a known id is replaced in place.
  // revision grows by one per call.
  void registerShortcuts(const std::vector<ShortcutDefinition>& definitions);

  // The key map of the active scopes. A combination bound in several scopes
  // goes to the highest priority; among equals the later registration wins.
  // Activators that print the same label are the same combination.
  ShortcutIntentMap buildIntentMap(const std::vector<ShortcutScope>& scopes) const;

  // The label of the first qualifying definition of the command (not the
  // priority winner). No scopes means any scope.
  std::optional<QString> shortcutLabelForCommand(
      const QString& commandId, const std::optional<std::vector<ShortcutScope>>& scopes = std::nullopt) const;

  // Modifiers in the order control, alt, shift, meta, then the keys: on
  // macOS as glyphs (⇧⌘B, ⌥⌘Enter), elsewhere as words (Ctrl+Shift+B).
  static QString formatActivator(const KeyActivator& activator,
                                 AppShortcutPlatform platform = currentAppShortcutPlatform());

  const ObservableValue<int>& revision() const { return revision_; }
  ObservableValue<int>& revision() { return revision_; }

  AppShortcutPlatform platform() const { return platform_; }
  QStringList shortcutIds() const;
  const ShortcutDefinition* shortcut(const QString& id) const;

 private:
  static QString keyLabel(Qt::Key key);

  AppShortcutPlatform platform_;
  tsl::ordered_map<QString, ShortcutDefinition, QStringHasher> definitions_;
  ObservableValue<int> revision_{0};
};

}  // namespace kw
