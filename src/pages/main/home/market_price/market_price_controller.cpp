#include "pages/main/home/market_price/market_price_controller.h"

#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/chart_window_openers.h"
#include "pages/window/shortcuts/market_price_shortcut_target.h"
#include "services/database/database_service.h"
#include "services/market_data/stream_service.h"
#include "services/platform/trade_platform_service.h"
#include "services/settings/config_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"

namespace kw {

namespace {

const QString kFutures = QStringLiteral("Futures");

// The data source's service, or none while it is not registered.
TradePlatformService* platformServiceOrNull() {
  try {
    return &TradePlatform::getTradePlatformService();
  } catch (...) {
    return nullptr;
  }
}

QCoro::Task<void> finished() { co_return; }

}  // namespace

MarketPriceController::MarketPriceController(QObject* parent) : QObject(parent) {
  model_.setContractTagResolver([](const QString& symbol) {
    TradePlatformService* service = platformServiceOrNull();
    return service ? service->buildContractTag(symbol) : QString();
  });
}

MarketPriceController::~MarketPriceController() { lifetime_.release(); }

void MarketPriceController::start() {
  if (started_) return;
  started_ = true;
  bindServices();
  spawn(loadFavoriteSymbols());
}

void MarketPriceController::bindServices() {
  if (ConfigService* config = tryFind<ConfigService>()) {
    model_.setMarketMode(config->marketMode().current());
    config->marketMode().changes(
        [this](const QString& mode) {
          model_.setMarketMode(mode);
          model_.setSelectedPairIndex(1);
          spawn(loadFavoriteSymbols());
        },
        lifetime_);
    config->symbolNavList().value([this](const std::vector<QString>& names) { model_.setNavList(names); }, lifetime_);
  }
  if (StreamService* stream = tryFind<StreamService>()) {
    stream->marketData().value([this](const std::vector<SymbolModel>& rows) { model_.setMarketData(rows); }, lifetime_);
  }
}

QCoro::Task<void> MarketPriceController::loadFavoriteSymbols() {
  DatabaseService* database = tryFind<DatabaseService>();
  if (!database) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const QString mode = model_.marketMode();
  auto read = database->getFavoriteSymbols(mode);
  const QStringList keys = co_await read;
  if (!guard) co_return;
  QSet<QString> set;
  for (const QString& key : keys) set.insert(key.toUpper());
  model_.setFavoriteSymbols(set);
}

QCoro::Task<void> MarketPriceController::getSymbols() {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    if (tryFind<ConfigService>()) {
      auto nav = ConfigService::getSymbolNavList();
      co_await nav;
      if (!guard) co_return;
    }
    if (StreamService* stream = tryFind<StreamService>()) {
      auto rows = stream->getSymbolListData();
      co_await rows;
      if (!guard) co_return;
      auto tickers = stream->getSymbolList();
      co_await tickers;
    }
  } catch (const std::exception& error) {
    // The list keeps what it has; the tickers stream fills it later.
    debugPrint(QStringLiteral("market list: symbol load failed: ") + QString::fromUtf8(error.what()));
  }
  if (!guard) co_return;
  // The loading bar goes after the frame that shows the rows.
  scheduler().post([this, guard] {
    if (guard) loadingSymbols_.set(false);
  });
}

QCoro::Task<void> MarketPriceController::toggleFavorite(SymbolModel row) {
  const QString key = MarketPriceRowFormat::resolveSymbolKey(row);
  const QString mode = model_.marketMode().trimmed();
  DatabaseService* database = tryFind<DatabaseService>();
  if (key.isEmpty() || mode.isEmpty() || !database) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const bool starred = favoriteWrites_.begin(mode, key, model_.favoriteSymbols().contains(key));
  bool written = true;
  try {
    if (starred) {
      auto write = database->removeFavoriteSymbol(mode, key);
      co_await write;
    } else {
      auto write = database->addFavoriteSymbol(mode, key);
      co_await write;
    }
  } catch (const std::exception& error) {
    // The star stays as it was; the user may tap it again.
    debugPrint(QStringLiteral("market list: favourite not saved: ") + QString::fromUtf8(error.what()));
    written = false;
  }
  if (!guard) co_return;
  favoriteWrites_.end(mode, key, starred, written);
  if (!written) co_return;
  QSet<QString> next = model_.favoriteSymbols();
  if (starred) {
    next.remove(key);
  } else {
    next.insert(key);
  }
  model_.setFavoriteSymbols(next);
}

void MarketPriceController::openChartWindow(const SymbolModel& row) {
  auto* bridge = tryFind<HomePresentationBridgeService>();
  if (!bridge || !bridge->hasChartPresentation()) return;
  const bool futures = model_.marketMode() == kFutures;
  HomeChartOpenRequest request;
  request.symbol = row.symbol.toUpper();
  request.prefix = row.prefix.value_or(QString());
  request.suffix = row.suffix.value_or(QString());
  request.type = model_.marketMode();
  request.mode = row.mode;
  if (futures) {
    if (TradePlatformService* service = platformServiceOrNull())
      request.tag = Value(service->getContractTagText(row.symbol));
  }
  bridge->openChartWindow(request);
}

QCoro::Task<void> MarketPriceController::openDepthWindow(QObject* context, SymbolModel row) {
  ChartWindowOpenerSymbol chart{.symbol = row.symbol.toUpper(),
                                .marketType = model_.marketMode(),
                                .mode = row.mode,
                                .prefix = row.prefix.value_or(QString()),
                                .suffix = row.suffix.value_or(QString())};
  auto open = ChartWindowOpeners::current()->showDepth(context, std::move(chart));
  co_await open;
}

void MarketPriceController::selectShortcutTarget(const SymbolModel& row, QObject* context) {
  model_.setShortcutTargetKey(MarketPriceRowFormat::resolveSymbolKey(row));
  QPointer<QObject> over(context);
  const auto sortBy = [this](MarketPriceSortField field) -> MarketPriceShortcutTarget::Action {
    return [this, field]() {
      model_.toggleSortFromContextMenu(field);
      return finished();
    };
  };
  shortcutTarget_.install(
      {
          {kChartOpen,
           [this, row]() {
             openChartWindow(row);
             return finished();
           }},
          {kDepthOpen, [this, row, over]() { return openDepthWindow(over.data(), row); }},
          {kFavoriteToggle, [this, row]() { return toggleFavorite(row); }},
          {kSortPrice, sortBy(MarketPriceSortField::price)},
          {kSortChange, sortBy(MarketPriceSortField::change)},
          {kSortVolume, sortBy(MarketPriceSortField::volume)},
      },
      [this] {
        if (beforeCommand_) beforeCommand_();
      });
}

}  // namespace kw
