/*
 * Wraps a secondary window's page in a shortcut host and a themed background, and passes each new
 * entry on to the parts that depend on it.
 */
#include "windowing/widgets/app_window_secondary_scene_shell.h"

#include "kit/style/window_chrome_theme.h"
#include "kit/widgets/page_background.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "shell/shortcuts/shortcut_scope.h"
#include "windowing/widgets/app_window_scene_scope.h"

namespace kw {

const std::vector<Locale>& AppWindowSecondarySceneShell::supportedLocales() {
  // Built on the first call and shared by all shells, so the returned reference stays valid.
  static const std::vector<Locale> locales{kLocaleEnUs, kLocaleZhCn};
  return locales;
}

AppWindowSecondarySceneShell::AppWindowSecondarySceneShell(AppWindowEntry entry, QWidget* child, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), child_(child) {
  setObjectName(QStringLiteral("AppWindowSecondarySceneShell"));
  Translation::ensureRegistered();
  // Falls back to US English when no locale is set. It is read only here; setEntry() does not
  // refresh it.
  locale_ = Translations::instance().locale().value_or(kLocaleEnUs);

  QWidget* page = child_ ? child_.data() : new QWidget();
  // Commands started in this window act on this window's entry (a detached
  // chart window's shortcuts reach its own chart, not the home board's).
  shortcutHost_ = new AppShortcutHost(page, {ShortcutScope::global()},
                                      Value::object({{QStringLiteral("windowEntry"), entry_.toArgument()}}));
  fillWithPageBackground(this, shortcutHost_, kBodyTextPixelSize);
  applyEntry();
}

void AppWindowSecondarySceneShell::setEntry(AppWindowEntry entry) {
  entry_ = std::move(entry);
  applyEntry();
  shortcutHost_->setArguments(Value::object({{QStringLiteral("windowEntry"), entry_.toArgument()}}));
  // The shortcut arguments are already current when the scope signals its dependents. A child that
  // is not a scope, or is gone, is skipped.
  if (auto* scope = qobject_cast<AppWindowSceneScope*>(child_.data())) scope->setEntry(entry_);
}

void AppWindowSecondarySceneShell::applyEntry() {
  // The theme derives from the entry's own title bar colour, so two windows can differ.
  theme_ = buildZevAdovTheme(WindowChromeTheme::create(entry_.chrome().titleBarColor));
  setPalette(theme_.palette);
  setWindowTitle(entry_.title());
}

}  // namespace kw
