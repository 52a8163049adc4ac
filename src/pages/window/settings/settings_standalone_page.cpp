#include "pages/window/settings/settings_standalone_page.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/style/kit_color.h"
#include "pages/window/settings/settings_content.h"
#include "pages/window/settings/settings_dialog.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

const KitColor kFrameBackground = KitColorRole::raised;

}  // namespace

SettingsFrame::SettingsFrame(const QString& title, int initialTabIndex, std::function<void()> closeAction,
                             QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("settingsFrame"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = title, .closeAction = closeAction}, this);
  WindowBarBinding::bind(*titleBar_);
  column->addWidget(titleBar_);
  content_ = new SettingsContent(initialTabIndex, std::move(closeAction), this);
  column->addWidget(content_, 1);
}

void SettingsFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(kFrameBackground));
}

void SettingsFrame::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // Too small a window shows only its background until it grows.
  const bool fits = width() >= kMinWidth && height() >= kMinHeight;
  titleBar_->setVisible(fits);
  content_->setVisible(fits);
}

SettingsStandalonePage::SettingsStandalonePage(const QString& title, QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("settingsStandalonePage"));
  const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(parent);
  const int tab = entry ? SettingsDialog::tabIndexOf(entry->arguments()) : 0;
  const QString windowId = entry ? entry->windowId() : QString();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  frame_ = new SettingsFrame(title, tab, [windowId] {
    if (windowId.isEmpty()) return;
    if (auto* manager = tryFind<AppWindowManagerService>()) spawn(manager->closeWindow(windowId));
  });
  column->addWidget(frame_);
}

}  // namespace kw
