#pragma once

#include "common/models/symbol_model.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/shortcuts/market_price_shortcut_target.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QStackedLayout;

namespace kw {

class AppShortcutHost;
class ContextMenuHost;
class MarketTradeController;
class TextWidget;
struct ContextMenuItem;

// The frame and the item actions that the market quotes list and grid
// share: the shortcut host of the market-price commands, the context-menu
// host, and either the "no_data" text or the body that draws the rows. The
// body reports presses by row position in the controller's shown rows; the
// view turns them into the selected command target, the item menu, the
// chart window and the depth window. The commands installed for a selected
// item are taken back from the bridge when the view goes.
class MarketQuotesView : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kMenuWidth = 230;
  static inline const QString kChartOpen = MarketPriceShortcutBridge::kChartOpen;
  static inline const QString kDepthOpen = MarketPriceShortcutBridge::kDepthOpen;
  static inline const QString kSortPrice = MarketPriceShortcutBridge::kSortPrice;
  static inline const QString kSortChange = MarketPriceShortcutBridge::kSortChange;
  static inline const QString kSortVolume = MarketPriceShortcutBridge::kSortVolume;

  MarketQuotesView(MarketTradeController& controller, QWidget* parent = nullptr);
  ~MarketQuotesView() override;

  MarketTradeController& controller() { return controller_; }
  AppShortcutHost* shortcutHost() const { return shortcutHost_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  QWidget* body() const { return body_; }
  TextWidget* emptyText() const { return empty_; }

  // Takes over the widget that draws the rows.
  void setBody(QWidget* body);

  // ---- What the body reports ----------------------------------------------
  // Primary press on the item at position row; onStar: the press hit its star.
  void pressItem(int row, bool onStar);
  // Secondary press: the item's menu at a global pointer position.
  void showItemContextMenu(int row, QPoint globalPosition);
  // Primary double click: the item's chart window.
  void activateItem(int row);

  // ---- Item actions ---------------------------------------------------------
  // Makes the item the target of the market-price commands; false (and
  // nothing changes) for an item without a symbol key.
  bool setMarketPriceShortcutTarget(const SymbolModel& item);
  // The item menu's entries.
  std::vector<ContextMenuItem> menuItems(const SymbolModel& item);
  QCoro::Task<void> openChartWindowForItem(SymbolModel item);
  void openDepthForItem(const SymbolModel& item);

  static bool hasValidShortcutTarget(const SymbolModel& item);
  // The item's mode, trimmed; none when empty.
  static std::optional<QString> resolveMode(const SymbolModel& item);
  // The market mode of the settings, trimmed.
  static QString marketType();

 protected:
  void kitChanged(KitChange change) override;

 private:
  void rowsChanged();
  const SymbolModel* itemAt(int row) const;

  MarketTradeController& controller_;
  AppShortcutHost* shortcutHost_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  TextWidget* empty_ = nullptr;
  QWidget* body_ = nullptr;
  Lifetime lifetime_;
  // Last: its handlers leave the bridge before anything they use goes.
  MarketPriceShortcutTarget shortcutTarget_;
};

// A view over the controller that draws its rows with a Body made for it.
template <class Body>
std::unique_ptr<MarketQuotesView> makeMarketQuotesViewWith(MarketTradeController& controller, QWidget* parent,
                                                           const QString& name) {
  auto view = std::make_unique<MarketQuotesView>(controller, parent);
  view->setObjectName(name);
  view->setBody(new Body(*view));
  return view;
}

}  // namespace kw
