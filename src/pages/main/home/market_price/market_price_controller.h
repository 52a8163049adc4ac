#pragma once

#include "foundation/observable.h"
#include "pages/main/home/market_price/market_price_list_model.h"
#include "pages/main/market_favorite_writes.h"
#include "pages/window/shortcuts/market_price_shortcut_target.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// The market list's actions over the settings, stream and database
// services: follows the market mode, the quote tabs and the market list,
// keeps the favourites of the current market mode, and opens a row's chart
// on the home board or its depth window. The row commands of the shortcut
// bridge act on the row selected last. Everything runs on the UI event loop;
// results that arrive after the controller is gone are dropped.
class MarketPriceController : public QObject {
  Q_OBJECT
 public:
  static inline const QString kChartOpen = MarketPriceShortcutBridge::kChartOpen;
  static inline const QString kDepthOpen = MarketPriceShortcutBridge::kDepthOpen;
  static inline const QString kFavoriteToggle = MarketPriceShortcutBridge::kFavoriteToggle;
  static inline const QString kSortPrice = MarketPriceShortcutBridge::kSortPrice;
  static inline const QString kSortChange = MarketPriceShortcutBridge::kSortChange;
  static inline const QString kSortVolume = MarketPriceShortcutBridge::kSortVolume;

  explicit MarketPriceController(QObject* parent = nullptr);
  ~MarketPriceController() override;

  MarketPriceListModel& model() { return model_; }
  // The first symbol load is still running.
  ObservableValue<bool>& loadingSymbols() { return loadingSymbols_; }

  // Subscribes to the services that are registered and starts the first
  // favourites load; once only.
  void start();

  // Replaces the favourites by the database's ones of the market mode.
  QCoro::Task<void> loadFavoriteSymbols();
  // Quote tabs, then the symbol rows, then their tickers.
  QCoro::Task<void> getSymbols();
  // Stars or unstars the row in the current market mode; nothing for an
  // empty key or mode, and the set stays as it was when the write fails.
  QCoro::Task<void> toggleFavorite(SymbolModel row);
  // The row's chart on the home board; nothing without a board.
  void openChartWindow(const SymbolModel& row);
  // The row's depth window over `context`.
  QCoro::Task<void> openDepthWindow(QObject* context, SymbolModel row);
  // Marks the row as the commands' target and hands the bridge its six
  // commands. `context` is the widget the depth window opens over.
  void selectShortcutTarget(const SymbolModel& row, QObject* context);

  // Run before every command (the list closes its context menu there).
  void setBeforeCommand(std::function<void()> hook) { beforeCommand_ = std::move(hook); }

 private:
  void bindServices();

  MarketFavoriteWrites favoriteWrites_;
  MarketPriceListModel model_;
  ObservableValue<bool> loadingSymbols_{true};
  std::function<void()> beforeCommand_;
  bool started_ = false;
  Lifetime lifetime_;
  // Last, so its handlers go first when the list goes.
  MarketPriceShortcutTarget shortcutTarget_;
};

}  // namespace kw
