#pragma once

#include "common/i18n/translation.h"
#include "kit/style/zev_adov_theme.h"
#include "shell/routers/app_route.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kw {

class AppNavigator;
class AppShortcutHost;
class KeyboardStateGuard;
class MainPage;

// The main window's application root: theme, locale and translations, the
// main binding, the route navigator, and the layers around every routed
// page (fixed-size text, the page background, the keyboard guard and the
// global shortcut host).
class MyApp : public QWidget {
  Q_OBJECT
 public:
  explicit MyApp(QWidget* parent = nullptr);
  ~MyApp() override;

  static QString title() { return QStringLiteral("Kwelt"); }
  static QString initialRoute() { return QStringLiteral("/home"); }
  static const std::vector<Locale>& supportedLocales();
  static const Locale& fallbackLocale() { return kLocaleEnUs; }
  // Text size in pixels: fonts are never scaled by the system text setting.
  static constexpr int kBodyTextPixelSize = 14;

  const ZevAdovTheme& theme() const { return theme_; }
  const Locale& locale() const { return locale_; }
  AppNavigator& navigator() const { return *navigator_; }
  AppShortcutHost& shortcutHost() const { return *shortcutHost_; }
  KeyboardStateGuard& keyboardStateGuard() const { return *guard_; }

  // Called after every navigation: selects the main window's tab for a page
  // route; dialogs and bottom sheets change nothing.
  static void routingCallback(const Routing* routing);

 private:
  ZevAdovTheme theme_;
  Locale locale_;
  AppNavigator* navigator_;
  AppShortcutHost* shortcutHost_;
  KeyboardStateGuard* guard_;
  QPointer<MainPage> mainPage_;
};

}  // namespace kw
