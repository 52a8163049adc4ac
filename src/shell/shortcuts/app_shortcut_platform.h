#pragma once

#include <QString>

// GNU-mode preprocessors (and so Qt's moc) predefine "linux" as 1.
#ifdef linux
#undef linux
#endif

namespace kw {

// The desktop platforms a shortcut can carry an activator for.
enum class AppShortcutPlatform { macos, windows, linux };

// "AppShortcutPlatform.macos" and so on.
QString appShortcutPlatformName(AppShortcutPlatform platform);

// The platform this build runs on.
constexpr AppShortcutPlatform currentAppShortcutPlatform() {
#if defined(Q_OS_MACOS)
  return AppShortcutPlatform::macos;
#elif defined(Q_OS_WIN)
  return AppShortcutPlatform::windows;
#else
  return AppShortcutPlatform::linux;
#endif
}

}  // namespace kw
