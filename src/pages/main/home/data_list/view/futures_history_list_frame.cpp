#include "pages/main/home/data_list/view/futures_history_list_frame.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/data_list_text_settings.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"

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
  const auto rows = [this](auto&&...) { rowsChanged(); };
  controller_.keyword().changes(rows, lifetime);
  AppConstants::apiAccount().changes(rows, lifetime);
  // The loading flag shows or hides the header's bar; the rows stay.
  controller_.isLoading().changes([this](bool) { rebuild_.request(); }, lifetime);
  // Cell texts are derived in the current language and time setting: new
  // cells for a new one.
  whenCellTextSettingsChange(
      [this] {
        languageChanged_ = true;
        rowsChanged();
      },
      lifetime);
}

FuturesHistoryListFrame::~FuturesHistoryListFrame() { rebuild_.lifetime().release(); }

void FuturesHistoryListFrame::rowsChanged() {
  ++rowsVersion_;
  rebuild_.request();
}

bool FuturesHistoryListFrame::takeRowsStale() {
  const bool stale = rowsVersion_ != shownVersion_;
  shownVersion_ = rowsVersion_;
  return stale;
}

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

void FuturesHistoryListFrame::showTable(const std::vector<AppTableColumn>& columns, const ValueList& rows) {
  if (!empty_) empty_ = HomeDataListPage::buildEmptyState(QStringLiteral("no_data"));
  AppTableOptions next = HomeDataListPage::buildGridOptions(columns, empty_, rows, {},
                                                            controller_.isLoading().current());
  if (std::exchange(languageChanged_, false)) {
    AppTableOptions blank = next;
    blank.rows.clear();
    table_->setOptions(std::move(blank));
  }
  table_->setOptions(std::move(next));
}

}  // namespace kw
