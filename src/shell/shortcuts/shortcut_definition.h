#pragma once

#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/key_activator.h"
#include "shell/shortcuts/shortcut_scope.h"

#include <QString>

#include <map>

namespace kw {

// The optional parts of ShortcutDefinition::primary.
struct ShortcutPrimaryOptions {
  bool shift = false;
  bool alt = false;
  ShortcutScope scope = ShortcutScope::global();
};

// A binding from a key combination (one per platform) to a command.
struct ShortcutDefinition {
  QString id;  // the command id followed by ".shortcut" in the window table
  QString commandId;
  ShortcutScope scope = ShortcutScope::global();
  bool enabled = true;
  std::map<AppShortcutPlatform, KeyActivator> activators;

  using PrimaryOptions = ShortcutPrimaryOptions;

  // The usual pattern: Command+key on macOS, Control+key elsewhere, plus the
  // requested shift and alt.
  static ShortcutDefinition primary(const QString& commandId, const QString& shortcutId, Qt::Key key,
                                    PrimaryOptions options = {});

  // The activator for the platform, or nullptr.
  const KeyActivator* activatorFor(AppShortcutPlatform platform) const;
};

}  // namespace kw
