#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"
#include "pages/main/home/market_price/market_price_list_model.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class QLineEdit;
class QListView;
class QProgressBar;

namespace kw {

class AppShortcutHost;
class ContextMenuHost;
class MarketPriceController;
class MarketPriceTabStrip;
struct ContextMenuItem;

// The home tab's market list: title, search field, loading bar, quote tabs,
// sortable header and one row per symbol with its latest price and 24 h
// change. A press selects a row (the target of the six market-list
// commands), a tap on its star stars it, a double click opens its chart on
// the board and a right click opens its menu.
class MarketPriceWidget : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 36;
  static constexpr int kStarBox = 22;  // the star's tappable strip at a row's left
  static constexpr double kMenuWidth = 230;

  explicit MarketPriceWidget(QWidget* parent = nullptr);
  ~MarketPriceWidget() override;

  MarketPriceController& controller() { return *controller_; }
  MarketPriceListModel& model();
  QListView* listView() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  MarketPriceTabStrip* tabStrip() const { return tabs_; }
  QWidget* header() const;
  QProgressBar* loadingBar() const { return loading_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  AppShortcutHost* shortcutHost() const { return shortcutHost_; }

  // The context menu's rows for the shown row `row`.
  std::vector<ContextMenuItem> menuItems(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  // A language switch: the search hint, the tab names and the rows again.
  void kitChanged(KitChange change) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Header;
  class RowDelegate;

  void syncTabs();
  void selectRow(int row);
  void openMenu(int row, QPoint globalPosition);

  MarketPriceController* controller_ = nullptr;
  QLineEdit* search_ = nullptr;
  QProgressBar* loading_ = nullptr;
  MarketPriceTabStrip* tabs_ = nullptr;
  Header* header_ = nullptr;
  QListView* list_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  AppShortcutHost* shortcutHost_ = nullptr;
  bool readied_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
