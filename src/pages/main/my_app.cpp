#include "pages/main/my_app.h"

#include "foundation/service_registry.h"
#include "kit/widgets/page_background.h"
#include "pages/main/bindings/main_binding.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/main_page.h"
#include "shell/routers/app_navigator.h"
#include "shell/routers/route_pages.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "shell/shortcuts/keyboard_state_guard.h"
#include "shell/shortcuts/shortcut_scope.h"

namespace kw {

const std::vector<Locale>& MyApp::supportedLocales() {
  static const std::vector<Locale> locales{kLocaleEnUs, kLocaleZhCn};
  return locales;
}

MyApp::MyApp(QWidget* parent) : QWidget(parent), theme_(buildZevAdovTheme()) {
  setObjectName(QStringLiteral("MyApp"));
  setWindowTitle(title());

  // Locale and translations before anything is built, so the first page
  // already looks its texts up in the right language.
  Translations& translations = Translations::instance();
  locale_ = translations.locale().value_or(kLocaleEnUs);
  translations.setLocale(locale_);
  translations.setFallbackLocale(fallbackLocale());
  translations.addTranslations(Translation().keys());

  // The controllers must exist as factories before the first page asks.
  MainBinding().dependencies();

  // The theme's dark palette is used whatever the system's mode.
  setPalette(theme_.palette);

  // Every route shows the one main page; a later route only selects its tab.
  navigator_ = new AppNavigator(RoutePages::list([this]() -> QWidget* {
                                  if (!mainPage_) mainPage_ = new MainPage;
                                  return mainPage_;
                                }),
                                {&RoutePages::observer()}, &MyApp::routingCallback);
  shortcutHost_ = new AppShortcutHost(navigator_, {ShortcutScope::global()}, Value::map());
  guard_ = new KeyboardStateGuard(shortcutHost_);
  // The outermost layer fixes the text size in pixels for every page.
  fillWithPageBackground(this, guard_, kBodyTextPixelSize);

  navigator_->pushNamed(initialRoute());
}

MyApp::~MyApp() = default;

void MyApp::routingCallback(const Routing* routing) {
  if (!routing || routing->isDialog || routing->isBottomSheet) return;
  if (routing->current.isEmpty() || !isRegistered<MainController>()) return;
  kw::find<MainController>().syncActiveIndexFromRoute(routing->current);
}

}  // namespace kw
