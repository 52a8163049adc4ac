#include "pages/main/my_app.h"

#include "common/routers/app_navigator.h"
#include "common/routers/route_pages.h"
#include "common/shortcuts/app_shortcut_host.h"
#include "common/shortcuts/keyboard_state_guard.h"
#include "common/shortcuts/shortcut_scope.h"
#include "foundation/service_registry.h"
#include "pages/main/bindings/main_binding.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/main_page.h"

#include <QVBoxLayout>

namespace kw {
namespace {

// A plain box that shows one child edge to edge.
QWidget* wrap(QWidget* child, QWidget* parent = nullptr) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  return box;
}

}  // namespace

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

  navigator_ = new AppNavigator(RoutePages::list([] { return static_cast<QWidget*>(new MainPage); }),
                               {&RoutePages::observer()}, &MyApp::routingCallback);
  shortcutHost_ = new AppShortcutHost(navigator_, {ShortcutScope::global()}, Value::map());
  guard_ = new KeyboardStateGuard(shortcutHost_);
  QWidget* background = wrap(guard_);
  background->setObjectName(QStringLiteral("pageBackground"));
  background->setAutoFillBackground(true);
  QPalette bg = background->palette();
  bg.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
  background->setPalette(bg);

  // The outermost layer fixes the text size in pixels: a font set here is
  // inherited by every page and ignores the system's text-size setting.
  QFont font;
  font.setPixelSize(kBodyTextPixelSize);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(background);

  navigator_->pushNamed(initialRoute());
}

MyApp::~MyApp() = default;

void MyApp::routingCallback(const Routing* routing) {
  if (!routing || routing->isDialog || routing->isBottomSheet) return;
  if (routing->current.isEmpty() || !isRegistered<MainController>()) return;
  kw::find<MainController>().syncActiveIndexFromRoute(routing->current);
}

}  // namespace kw
