#include "pages/window/page_chart_window_openers.h"

#include "pages/window/settings/settings_dialog.h"

namespace kw {

QCoro::Task<void> PageChartWindowOpeners::openSettings(QString title, int initialTabIndex) {
  co_await SettingsDialog::openWindow({.initialTabIndex = initialTabIndex, .title = std::move(title)});
}

}  // namespace kw
