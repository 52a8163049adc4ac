#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_chart_interval_sync.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_page.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "windowing/services/app_window_manager_service.h"

namespace kw {
namespace {

QString normalInterval(const Value& value) {
  if (value.isNull()) return {};
  return (value.isString() ? value.stringRef() : textForm(value)).trimmed().toLower();
}

bool showsMountMarket(const BlueprintMountHomeChart& panel, const QString& symbol, const QString& marketType) {
  return normalizeMountSymbol(panel.symbol) == symbol && normalizeMountMarketType(panel.marketType) == marketType;
}

}  // namespace

QString BlueprintTradeMountChartIntervalSync::resolveBlueprintMountInterval(const BlueprintDocument& document) {
  const Value& metadata = document.metadata();
  if (!metadata.isMap()) return {};
  const QString own = normalInterval(metadata.value(QStringLiteral("interval")));
  if (!own.isEmpty()) return own;
  const Value execution = metadata.value(QStringLiteral("execution"));
  if (!execution.isMap() || !execution.contains(QStringLiteral("interval"))) return {};
  return normalInterval(execution.value(QStringLiteral("interval")));
}

bool BlueprintTradeMountChartIntervalSync::isSameBlueprintMountInterval(const QString& a, const QString& b) {
  const QString left = a.trimmed().toLower();
  return !left.isEmpty() && left == b.trimmed().toLower();
}

std::optional<size_t> BlueprintTradeMountChartIntervalSync::findHomeSourceChart(
    bool allowFallback, const std::vector<BlueprintMountHomeChart>& panels, const QString& activeKey,
    const QString& marketType, const QString& sourceInterval, const QString& sourceKey, const QString& symbol) {
  if (panels.empty()) return std::nullopt;
  if (!sourceKey.isEmpty()) {
    for (size_t i = 0; i < panels.size(); ++i) {
      if (panels[i].key == sourceKey) return i;
    }
  }
  const QString wantedSymbol = normalizeMountSymbol(symbol);
  const QString wantedMarket = normalizeMountMarketType(marketType);
  if (!activeKey.isEmpty()) {
    for (size_t i = 0; i < panels.size(); ++i) {
      if (panels[i].key == activeKey && showsMountMarket(panels[i], wantedSymbol, wantedMarket)) return i;
    }
  }
  const QString wantedInterval = sourceInterval.trimmed().toLower();
  const bool anyInterval = allowFallback || wantedInterval.isEmpty();
  for (size_t i = 0; i < panels.size(); ++i) {
    if (!showsMountMarket(panels[i], wantedSymbol, wantedMarket)) continue;
    if (anyInterval || isSameBlueprintMountInterval(panels[i].interval, wantedInterval)) return i;
  }
  return std::nullopt;
}

QCoro::Task<bool> BlueprintTradeMountChartIntervalSync::syncForDocument(BlueprintDocumentPtr document,
                                                                         QString marketType, QString symbol,
                                                                         BlueprintTradeMountIntervalSyncOptions options) {
  const QString interval = document ? resolveBlueprintMountInterval(*document) : QString();
  if (interval.isEmpty()) co_return false;
  auto standalone = syncStandaloneSourceChartInterval(interval, options.sourceWindowId.trimmed());
  if (co_await standalone) co_return true;
  co_return syncHomeSourceChartInterval(options.allowFallbackWithoutSource, interval, marketType,
                                        options.sourceChartInterval, options.sourceChartWindowKey, symbol);
}

QCoro::Task<bool> BlueprintTradeMountChartIntervalSync::syncStandaloneSourceChartInterval(QString interval,
                                                                                         QString windowId) {
  if (windowId.isEmpty()) co_return false;
  const QString tag = ChartWindowController::tagFor(windowId);
  ChartWindowController* controller = tryFind<ChartWindowController>(tag);
  if (controller == nullptr) co_return false;
  if (isSameBlueprintMountInterval(controller->interval(), interval)) co_return true;
  try {
    auto change = controller->changeInterval(interval);
    co_await change;
    // The window may have closed while its candles loaded.
    if (ChartWindowController* still = tryFind<ChartWindowController>(tag)) {
      syncStandaloneChartWindowEntryInterval(*still, interval, windowId);
    }
  } catch (...) {
    debugPrint(QStringLiteral("Sync standalone chart interval for blueprint mount failed: ") +
               describeException(std::current_exception()) + u'\n');
  }
  co_return true;
}

void BlueprintTradeMountChartIntervalSync::syncStandaloneChartWindowEntryInterval(ChartWindowController& controller,
                                                                                  const QString& interval,
                                                                                  const QString& windowId) {
  auto* windows = tryFind<AppWindowManagerService>();
  if (windows == nullptr) return;
  const std::optional<AppWindowEntry> entry = windows->findWindowById(windowId);
  if (!entry || entry->scene() != AppWindowSceneType::chart) return;
  Value arguments = entry->arguments().isMap() ? entry->arguments().shallowCopy() : Value::map();
  arguments.insert(ChartWindowPage::kIntervalKey, Value(interval));
  windows->updateWindowArguments(windowId, arguments);
  windows->updateWindowTitle(windowId, ChartWindowPage::windowTitle(controller.prefix(), controller.suffix(), interval));
}

bool BlueprintTradeMountChartIntervalSync::syncHomeSourceChartInterval(bool allowFallback, const QString& interval,
                                                                       const QString& marketType,
                                                                       const QString& sourceInterval,
                                                                       const QString& sourceKey,
                                                                       const QString& symbol) {
  const QString key = sourceKey.trimmed();
  const QString sourceIntervalText = sourceInterval.trimmed();
  if (!allowFallback && key.isEmpty() && sourceIntervalText.isEmpty()) return false;
  auto* bridge = tryFind<HomePresentationBridgeService>();
  if (bridge == nullptr) return false;
  const std::vector<ChartWindowModel*> models = bridge->chartWindowsSnapshot();
  std::vector<BlueprintMountHomeChart> panels;
  panels.reserve(models.size());
  for (const ChartWindowModel* model : models) {
    panels.push_back({.key = bridge->chartWindowKey(*model),
                      .symbol = model->symbol(),
                      .marketType = model->type(),
                      .interval = model->interval()});
  }
  const std::optional<size_t> found = findHomeSourceChart(allowFallback, panels, bridge->activeChartWindowKey(),
                                                          marketType, sourceIntervalText, key, symbol);
  if (!found) return false;
  if (isSameBlueprintMountInterval(panels[*found].interval, interval)) return true;
  return bridge->changeChartIntervalByKey(interval, panels[*found].key);
}

}  // namespace kw
