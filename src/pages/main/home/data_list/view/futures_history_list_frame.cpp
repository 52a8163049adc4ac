#include "pages/main/home/data_list/view/futures_history_list_frame.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "trading/trading_snapshot_bridge_service.h"

#include <QHBoxLayout>

namespace kw {

FuturesHistoryListFrame::FuturesHistoryListFrame(HomeDataListController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), rebuild_([this] { render(); }) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  empty_ = HomeDataListPage::buildEmptyState(QStringLiteral("no_data"));
  table_ = HomeDataListPage::buildGrid(HomeDataListPage::buildGridOptions({}, empty_, {}), this);
  row_->addWidget(table_, 1);

  Lifetime& lifetime = rebuild_.lifetime();
  const auto again = [this](auto&&...) { rebuild_.request(); };
  controller_.keyword().changes(again, lifetime);
  controller_.isLoading().changes(again, lifetime);
  AppConstants::apiAccount().changes(again, lifetime);
  if (auto* snapshots = tryFind<TradingSnapshotBridgeService>()) {
    snapshots->versionSignalForMarketType(HomeDataListController::kFutures).changes(again, lifetime);
  }
  // Cell texts are derived in the current language: new cells for a new one.
  Translations::instance().changes().subscribe(
      [this] {
        languageChanged_ = true;
        rebuild_.request();
      },
      lifetime);
}

FuturesHistoryListFrame::~FuturesHistoryListFrame() { rebuild_.lifetime().release(); }

void FuturesHistoryListFrame::showStrip(int selected, const QStringList& labels, std::function<void(int)> onSelect) {
  if (strip_ && selected == stripSelected_) return;
  stripSelected_ = selected;
  // The old strip may be handling the tap that led here.
  if (strip_) {
    strip_->hide();
    row_->removeWidget(strip_);
    strip_->setParent(nullptr);
    strip_->deleteLater();
  }
  strip_ = HomeDataListPage::buildFuturesOpenOrderTypeTabs(selected, std::move(onSelect), labels);
  strip_->setParent(this);
  strip_->setFixedWidth(kStripWidth);
  row_->insertWidget(0, strip_);
  strip_->show();
}

void FuturesHistoryListFrame::showTable(std::vector<AppTableColumn> columns, ValueList rows) {
  if (!empty_) empty_ = HomeDataListPage::buildEmptyState(QStringLiteral("no_data"));
  AppTableOptions next = HomeDataListPage::buildGridOptions(std::move(columns), empty_, std::move(rows), {},
                                                            controller_.isLoading().current());
  if (std::exchange(languageChanged_, false)) {
    AppTableOptions blank = next;
    blank.rows.clear();
    table_->setOptions(std::move(blank));
  }
  table_->setOptions(std::move(next));
}

}  // namespace kw
