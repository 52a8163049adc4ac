#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "pages/main/controllers/market_trade_controller.h"

#include <QPointer>

#include <optional>

namespace kw {

class InputWidget;
class MarketQuotesSymbolNav;
class MarketQuotesViewModeButton;

// The market tab of the main window: a bar with the symbol search, the
// symbol tabs and the list and grid buttons over the quotes, which show as
// the list or the grid view, or as the loading bar while a load runs. It
// only shows the controller's state and calls its operations; the bar
// stays usable during a load.
class MarketTradePage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSearchWidth = 250;
  static constexpr int kSearchHeight = 30;
  static constexpr int kSearchGap = 15;
  static constexpr int kModeGap = 10;
  static constexpr int kBarMargin = 15;  // around the bar's row
  static inline const QString kListIcon = QStringLiteral("assets/svg/list_2.svg");
  static inline const QString kGridIcon = QStringLiteral("assets/svg/grid.svg");

  explicit MarketTradePage(MarketTradeController& controller, QWidget* parent = nullptr);
  ~MarketTradePage() override;

  MarketTradeController& controller() const { return controller_; }
  InputWidget* searchField() const { return search_; }
  MarketQuotesSymbolNav* symbolNav() const { return nav_; }
  MarketQuotesViewModeButton* viewModeButton(MarketTradeViewMode mode) const {
    return mode == MarketTradeViewMode::list ? listButton_ : gridButton_;
  }
  // While a load runs: the loading bar, and no view.
  LoadingBar* loadingBar() const { return loadingBar_; }
  QWidget* quotesView() const { return view_; }
  // The mode of the view shown; none while loading.
  std::optional<MarketTradeViewMode> shownViewMode() const { return shownMode_; }

 private:
  void syncNav();
  void syncModeButtons();
  void syncContent();

  MarketTradeController& controller_;
  InputWidget* search_;
  MarketQuotesSymbolNav* nav_;
  MarketQuotesViewModeButton* listButton_;
  MarketQuotesViewModeButton* gridButton_;
  QWidget* content_;
  QPointer<LoadingBar> loadingBar_;
  QPointer<QWidget> view_;
  std::optional<MarketTradeViewMode> shownMode_;
};

}  // namespace kw
