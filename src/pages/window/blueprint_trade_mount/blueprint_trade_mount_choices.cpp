#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"

#include "common/utils/number_format_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "windowing/services/app_window_manager_service.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kw {

namespace {

constexpr int kMaxLeverage = 125;
constexpr int kDefaultLeverage = 10;

const QString kInitialMount = QStringLiteral("initialMount");
const QString kBlueprintId = QStringLiteral("blueprintId");
const QString kSymbol = QStringLiteral("symbol");
const QString kMarketType = QStringLiteral("marketType");
const QString kSourceChartWindowKey = QStringLiteral("sourceChartWindowKey");
const QString kSourceChartInterval = QStringLiteral("sourceChartInterval");
const QString kInitialTabIndex = QStringLiteral("initialTabIndex");
const QString kPreconfirmedReplaceMountId = QStringLiteral("preconfirmedReplaceMountId");

bool hasDocument(const std::vector<BlueprintDocumentPtr>& documents, const QString& id) {
  return std::any_of(documents.begin(), documents.end(),
                     [&](const BlueprintDocumentPtr& document) { return document && document->id() == id; });
}

std::optional<QString> readText(const Value& arguments, const QString& key) {
  return trimmedMountText(arguments.value(key).toString());
}

Value textValue(const std::optional<QString>& text) {
  if (!text) return Value();
  return Value(text->trimmed());
}

}  // namespace

QString MountSymbolOption::key() const { return symbol + u'|' + marketType; }

QString MountSymbolOption::displayText() const { return symbol + QStringLiteral(" / ") + mountMarketLabel(marketType); }

std::optional<MountSymbolOption> mountSymbolOptionFromChart(const QString& symbol, const QString& type) {
  const QString normalized = normalizeMountSymbol(symbol);
  if (normalized.isEmpty()) return std::nullopt;
  return MountSymbolOption{.symbol = normalized, .marketType = normalizeMountMarketType(type)};
}

std::vector<MountSymbolOption> mountSymbolOptionsFromCharts(const std::vector<std::pair<QString, QString>>& charts) {
  std::vector<MountSymbolOption> options;
  std::set<QString> keys;
  for (const auto& [symbol, type] : charts) {
    std::optional<MountSymbolOption> option = mountSymbolOptionFromChart(symbol, type);
    if (!option || !keys.insert(option->key()).second) continue;
    options.push_back(std::move(*option));
  }
  std::vector<std::pair<QString, MountSymbolOption>> labelled;
  labelled.reserve(options.size());
  for (MountSymbolOption& option : options) labelled.emplace_back(option.displayText(), std::move(option));
  std::stable_sort(labelled.begin(), labelled.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  options.clear();
  for (auto& entry : labelled) options.push_back(std::move(entry.second));
  return options;
}

std::vector<std::pair<QString, QString>> openMountCharts() {
  std::vector<std::pair<QString, QString>> charts;
  if (const auto* home = tryFind<HomeController>()) {
    for (const HomeController::ChartPtr& chart : home->chartWindows.items()) {
      if (chart) charts.emplace_back(chart->symbol(), chart->type());
    }
  }
  if (const auto* windows = tryFind<AppWindowManagerService>()) {
    for (const AppWindowEntry& entry : windows->windows()) {
      if (entry.scene() != AppWindowSceneType::chart) continue;
      const Value& arguments = entry.arguments();
      charts.emplace_back(arguments.value(kSymbol).toString(), arguments.value(QStringLiteral("type")).toString());
    }
  }
  return charts;
}

std::vector<MountSymbolOption> availableMountSymbolOptions() { return mountSymbolOptionsFromCharts(openMountCharts()); }

std::optional<MountSymbolOption> resolveInitialSymbolOption(const QString& market,
                                                            const std::vector<MountSymbolOption>& options,
                                                            const QString& symbol) {
  if (options.empty()) return std::nullopt;
  const QString wantedSymbol = normalizeMountSymbol(symbol);
  const QString wantedMarket = normalizeMountMarketType(market);
  for (const MountSymbolOption& option : options) {
    if (option.symbol == wantedSymbol && option.marketType == wantedMarket) return option;
  }
  for (const MountSymbolOption& option : options) {
    if (option.symbol == wantedSymbol) return option;
  }
  return options.front();
}

std::vector<QString> marketOptionsForDocument(const BlueprintDocument& document) {
  std::vector<QString> markets;
  for (const BlueprintTradeMountMarketType market : blueprintTradeMountMarketOptionsForDocument(document)) {
    markets.push_back(name(market));
  }
  return markets;
}

std::vector<BlueprintDocumentPtr> availableBlueprintsForMarket(const std::vector<BlueprintDocumentPtr>& blueprints,
                                                               const QString& market) {
  const QString wanted = normalizeMountMarketType(market);
  std::vector<BlueprintDocumentPtr> available;
  for (const BlueprintDocumentPtr& document : blueprints) {
    if (!document) continue;
    const std::vector<QString> markets = marketOptionsForDocument(*document);
    if (std::find(markets.begin(), markets.end(), wanted) != markets.end()) available.push_back(document);
  }
  return available;
}

QString resolveInitialBlueprintId(const BlueprintDocumentPtr& active,
                                  const std::vector<BlueprintDocumentPtr>& available, const QString& preferred) {
  const QString preferredId = preferred.trimmed();
  if (!preferredId.isEmpty() && hasDocument(available, preferredId)) return preferredId;
  if (active && hasDocument(available, active->id())) return active->id();
  if (available.empty() || !available.front()) return {};
  return available.front()->id();
}

int normalizeMountLeverage(const Value& raw, int max) {
  const int upper = std::max(1, max);
  std::optional<qint64> parsed;
  if (raw.isNumber()) {
    const double rounded = std::round(raw.toDouble());
    if (std::isfinite(rounded)) parsed = static_cast<qint64>(std::clamp(rounded, -1e15, 1e15));
  } else if (!raw.isNull()) {
    bool ok = false;
    const qint64 value = textForm(raw).trimmed().toLongLong(&ok);
    if (ok) parsed = value;
  }
  return static_cast<int>(std::clamp<qint64>(parsed.value_or(kDefaultLeverage), 1, upper));
}

int resolveMountMaxLeverage(const std::optional<Value>& account, const QString& market, const QString& symbol) {
  if (normalizeMountMarketType(market) != QLatin1String("futures")) return 1;
  const QString platform = resolveMountAccountPlatform(account);
  const std::optional<Value> meta = resolveMountFuturesSymbolMeta(platform, symbol);
  const std::optional<qint64> maximum = TradePlatform::symbolMaxLever(meta.value_or(Value()), platform);
  return static_cast<int>(std::clamp<qint64>(maximum.value_or(kMaxLeverage), 1, kMaxLeverage));
}

std::optional<Value> resolveMountFuturesSymbolMeta(const QString& platform, const QString& symbol) {
  const auto* config = tryFind<ConfigService>();
  const QString exchange = platform.trimmed();
  const QString normalized = normalizeMountSymbol(symbol);
  if (config == nullptr || exchange.isEmpty() || normalized.isEmpty()) return std::nullopt;
  for (const std::optional<QString>& mode : resolveMountModeCandidates(symbol)) {
    if (std::optional<Value> row =
            config->findSymbolCatalogItem(true, exchange, normalized, mode.value_or(QString()))) {
      return row;
    }
  }
  return std::nullopt;
}

std::vector<std::optional<QString>> resolveMountModeCandidates(const QString& symbol) {
  const QString upper = symbol.trimmed().toUpper();
  std::vector<std::optional<QString>> modes;
  if (upper.endsWith(QLatin1String("USDT"))) modes.emplace_back(QStringLiteral("USDT"));
  if (upper.endsWith(QLatin1String("USDC"))) modes.emplace_back(QStringLiteral("USDC"));
  if (upper.endsWith(QLatin1String("USD"))) modes.emplace_back(QStringLiteral("COIN"));
  modes.emplace_back(std::nullopt);
  return modes;
}

QString formatMountNumber(const Value& value) {
  const QString text = NumberFormatUtils::formatPlain(value);
  return text.isEmpty() ? QStringLiteral("0") : text;
}

std::optional<QString> trimmedMountText(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

Value BlueprintTradeMountWindowArguments::toValue() const {
  Value arguments = Value::map();
  if (initialMount) arguments.insert(kInitialMount, initialMount->toJson());
  arguments.insert(kBlueprintId, textValue(blueprintId));
  arguments.insert(kSymbol, textValue(symbol));
  arguments.insert(kMarketType, textValue(marketType));
  arguments.insert(kSourceChartWindowKey, textValue(sourceChartWindowKey));
  arguments.insert(kSourceChartInterval, textValue(sourceChartInterval));
  arguments.insert(kInitialTabIndex, initialTabIndex);
  arguments.insert(kPreconfirmedReplaceMountId, textValue(preconfirmedReplaceMountId));
  return arguments;
}

BlueprintTradeMountWindowArguments BlueprintTradeMountWindowArguments::fromValue(const Value& arguments) {
  BlueprintTradeMountWindowArguments read;
  if (const Value mount = arguments.value(kInitialMount); mount.isMap()) {
    read.initialMount = BlueprintTradeMount::fromJson(mount);
  }
  read.blueprintId = readText(arguments, kBlueprintId);
  read.symbol = readText(arguments, kSymbol);
  read.marketType = readText(arguments, kMarketType);
  read.sourceChartWindowKey = readText(arguments, kSourceChartWindowKey);
  read.sourceChartInterval = readText(arguments, kSourceChartInterval);
  read.preconfirmedReplaceMountId = readText(arguments, kPreconfirmedReplaceMountId);
  bool ok = false;
  const qint64 tab = textForm(arguments.value(kInitialTabIndex)).trimmed().toLongLong(&ok);
  read.initialTabIndex = ok ? static_cast<int>(std::clamp<qint64>(tab, 0, kTabCount - 1)) : 0;
  return read;
}

}  // namespace kw
