#include "pages/main/market_trade/market_trade_page.h"

#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "pages/main/market_trade/market_quotes_symbol_nav.h"
#include "pages/main/market_trade/market_quotes_view_mode_button.h"
#include "pages/main/market_trade/market_quotes_views.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

MarketTradePage::MarketTradePage(MarketTradeController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("MarketTradePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("marketTradeAppBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kBarMargin, kBarMargin, kBarMargin, kBarMargin);
  row->setSpacing(0);
  InputWidgetSearchOptions named;
  named.controller = controller_.searchController();
  named.onChanged = [this](const QString& text) { controller_.setSearchText(text.trimmed()); };
  search_ = new InputWidget(InputWidget::search(KitColorRole::raised, QMarginsF(5, 4, 5, 4), KitColorRole::inputFill,
                                                QStringLiteral("symbol_hint"), 4, 24, named),
                            bar);
  search_->setObjectName(QStringLiteral("marketTradeSearch"));
  search_->setFixedSize(kSearchWidth, kSearchHeight);
  row->addWidget(search_);
  row->addSpacing(kSearchGap);
  nav_ = new MarketQuotesSymbolNav(bar);
  nav_->setObjectName(QStringLiteral("marketTradeSymbolNav"));
  nav_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  nav_->setOnTap([this](int index) { controller_.setActiveNavIndex(index); });
  row->addWidget(nav_, 1);
  row->addSpacing(kSearchGap);
  listButton_ = new MarketQuotesViewModeButton(kListIcon, bar);
  listButton_->setObjectName(QStringLiteral("marketTradeListMode"));
  listButton_->setOnTap([this] { controller_.setViewMode(MarketTradeViewMode::list); });
  row->addWidget(listButton_);
  row->addSpacing(kModeGap);
  gridButton_ = new MarketQuotesViewModeButton(kGridIcon, bar);
  gridButton_->setObjectName(QStringLiteral("marketTradeGridMode"));
  gridButton_->setOnTap([this] { controller_.setViewMode(MarketTradeViewMode::grid); });
  row->addWidget(gridButton_);
  column->addWidget(bar);

  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("marketTradeContent"));
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  column->addWidget(content_, 1);

  Lifetime& life = lifetime();
  controller_.navTabsChanged().subscribe([this] { syncNav(); }, life);
  controller_.activeNavIndex().changes([this](const int&) { syncNav(); }, life);
  controller_.viewMode().changes(
      [this](const MarketTradeViewMode&) {
        syncModeButtons();
        syncContent();
      },
      life);
  controller_.isLoading().changes([this](const bool&) { syncContent(); }, life);
  syncNav();
  syncModeButtons();
  syncContent();
  controller_.onReady();
}

MarketTradePage::~MarketTradePage() {
  // The view goes first, while the page it reads is still whole.
  delete view_.data();
}

void MarketTradePage::syncNav() {
  const QStringList tabs = controller_.symbolNavTabs();
  nav_->setTabs(tabs, controller_.activeNavIndex().current());
}

void MarketTradePage::syncModeButtons() {
  const MarketTradeViewMode mode = controller_.viewMode().current();
  listButton_->setSelected(mode == MarketTradeViewMode::list);
  gridButton_->setSelected(mode == MarketTradeViewMode::grid);
}

void MarketTradePage::syncContent() {
  QLayout* layout = content_->layout();
  if (controller_.isLoading().current()) {
    if (view_) delete view_.data();
    shownMode_.reset();
    if (!loadingBar_) {
      loadingBar_ = new LoadingBar({}, content_);
      loadingBar_->setObjectName(QStringLiteral("marketTradeLoadingBar"));
      static_cast<QVBoxLayout*>(layout)->addWidget(loadingBar_);
      static_cast<QVBoxLayout*>(layout)->addStretch(1);
      loadingBar_->show();
    }
    return;
  }
  if (loadingBar_) {
    delete loadingBar_.data();
    // The stretch that held the bar at the top.
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
  }
  const MarketTradeViewMode mode = controller_.viewMode().current();
  if (view_ && shownMode_ == mode) return;
  if (view_) delete view_.data();
  std::unique_ptr<QWidget> made = mode == MarketTradeViewMode::grid ? makeMarketQuotesGridView(controller_, content_)
                                                                    : makeMarketQuotesListView(controller_, content_);
  view_ = made.release();
  shownMode_ = mode;
  if (view_) {
    layout->addWidget(view_);
    view_->show();
  }
}

}  // namespace kw
