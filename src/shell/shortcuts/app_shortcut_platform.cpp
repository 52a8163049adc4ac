#include "shell/shortcuts/app_shortcut_platform.h"

namespace kw {

QString appShortcutPlatformName(AppShortcutPlatform platform) {
  switch (platform) {
    case AppShortcutPlatform::macos:
      return QStringLiteral("AppShortcutPlatform.macos");
    case AppShortcutPlatform::windows:
      return QStringLiteral("AppShortcutPlatform.windows");
    case AppShortcutPlatform::linux:
      return QStringLiteral("AppShortcutPlatform.linux");
  }
  return {};
}

}  // namespace kw
