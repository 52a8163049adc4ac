#include "shell/shortcuts/shortcut_definition.h"

namespace kw {

ShortcutDefinition ShortcutDefinition::primary(const QString& commandId, const QString& shortcutId,
                                               Qt::Key key, PrimaryOptions options) {
  const SingleActivator command{key, false, options.shift, options.alt, true};
  const SingleActivator control{key, true, options.shift, options.alt, false};
  ShortcutDefinition d;
  d.id = shortcutId;
  d.commandId = commandId;
  d.scope = std::move(options.scope);
  d.enabled = true;
  d.activators = {{AppShortcutPlatform::macos, command},
                  {AppShortcutPlatform::windows, control},
                  {AppShortcutPlatform::linux, control}};
  return d;
}

const KeyActivator* ShortcutDefinition::activatorFor(AppShortcutPlatform platform) const {
  auto it = activators.find(platform);
  return it == activators.end() ? nullptr : &it->second;
}

}  // namespace kw
