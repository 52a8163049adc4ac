#pragma once

#include "common/i18n/translation.h"
#include "kit/style/zev_adov_theme.h"
#include "windowing/models/app_window_entry.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kw {

class AppShortcutHost;

// The root of every secondary window: its own application frame (title,
// theme with the window's chrome colour, locale) and, around the page, fixed
// text size, the dark page background and a shortcut host of the global
// scope whose commands receive {"windowEntry": the entry}. The shell draws
// no title bar: pages place their own.
class AppWindowSecondarySceneShell : public QWidget {
  Q_OBJECT
 public:
  AppWindowSecondarySceneShell(AppWindowEntry entry, QWidget* child, QWidget* parent = nullptr);

  const AppWindowEntry& entry() const { return entry_; }
  QWidget* child() const { return child_; }
  const ZevAdovTheme& theme() const { return theme_; }
  const Locale& locale() const { return locale_; }
  AppShortcutHost& shortcutHost() const { return *shortcutHost_; }

  // A new entry for the same window: title, theme and the shortcut host's
  // arguments follow it, and so does the scene scope below.
  void setEntry(AppWindowEntry entry);

  static const std::vector<Locale>& supportedLocales();
  static constexpr int kBodyTextPixelSize = 14;

 private:
  void applyEntry();

  AppWindowEntry entry_;
  QPointer<QWidget> child_;
  ZevAdovTheme theme_;
  Locale locale_;
  AppShortcutHost* shortcutHost_ = nullptr;
};

}  // namespace kw
