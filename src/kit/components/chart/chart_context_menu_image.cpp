#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/chart_context_menu.h"
#include "kit/components/chart/image/chart_image_platform.h"
#include "kit/components/chart/image/chart_layer_image.h"

#include <QSaveFile>
#include <QWidget>

#include <memory>

namespace kw {
namespace {

bool keepsInName(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

// Replaces a file of that name only with a complete one.
void writePng(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
}

}  // namespace

QString ChartContextMenuService::chartImageFileName(const QString& symbol, qint64 epochMs) {
  QString safe = symbol;
  for (QChar& c : safe) {
    if (!keepsInName(c)) c = QLatin1Char('_');
  }
  return QStringLiteral("chart_") + safe + QLatin1Char('_') + QString::number(epochMs) + QStringLiteral(".png");
}

QObject* ChartContextMenuService::alertContext() {
  ServiceRegistry& registry = ServiceRegistry::instance();
  return registry.navigatorContext() ? registry.navigatorContext() : registry.overlayContext();
}

void ChartContextMenuService::showAlertDialog(const QString& messageKey, AppAlertType type,
                                              std::optional<QString> title) {
  QObject* context = alertContext();
  if (!context) return;
  spawn(AppAlertDialog::show(context, messageKey, type, {.title = std::move(title)}));
}

QCoro::Task<void> ChartContextMenuService::saveChartAsImage(const ChartPanelState& panel) {
  return saveChartAsImageByContext(panel.chartBoundary ? panel.chartBoundary() : nullptr, panel.symbol.symbol);
}

QCoro::Task<void> ChartContextMenuService::saveChartAsImageByContext(QObject* captureElement, QString symbol) {
  try {
    if (!captureElement) {
      showAlertDialog(QStringLiteral("chart_not_rendered_yet"), AppAlertType::warning);
      co_return;
    }
    auto* layer = qobject_cast<QWidget*>(captureElement);
    if (!layer || layer->size().isEmpty() || !layer->isVisible()) {
      showAlertDialog(QStringLiteral("chart_render_failed_cannot_save"), AppAlertType::warning);
      co_return;
    }
    QPointer<QObject> navigator = ServiceRegistry::instance().navigatorContext();
    if (!navigator) {
      showAlertDialog(QStringLiteral("page_context_unavailable"), AppAlertType::warning);
      co_return;
    }
    const std::shared_ptr<ChartImagePlatform> platform = ChartImagePlatform::current();
    // Taken now, so the file holds the chart as it was when it was asked for.
    const QByteArray png = platform->encodePng(renderChartLayer(*layer, layer->devicePixelRatioF()));
    if (png.isEmpty()) {
      showAlertDialog(QStringLiteral("image_generation_failed"), AppAlertType::warning);
      co_return;
    }
    const QString fileName = chartImageFileName(symbol, clock().nowMs());

    auto* navigatorWidget = qobject_cast<QWidget*>(navigator.data());
    QWidget* const parent = navigatorWidget ? navigatorWidget->window() : nullptr;
    auto choosing = platform->chooseFolder(parent, tr(QStringLiteral("save")));
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!folder || folder->isEmpty()) co_return;

    const QString path = *folder + QLatin1Char('/') + fileName;
    writePng(path, png);
    showAlertDialog(tr(QStringLiteral("saved_to_path"), {{QStringLiteral("path"), path}}), AppAlertType::success,
                    tr(QStringLiteral("save_success")));
  } catch (...) {
    debugPrint(QStringLiteral("save chart image failed: ") + describeException(std::current_exception()));
    showAlertDialog(QStringLiteral("save_image_failed"), AppAlertType::error);
  }
}

}  // namespace kw
