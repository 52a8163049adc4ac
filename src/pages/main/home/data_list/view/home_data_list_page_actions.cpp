#include "pages/main/home/data_list/view/home_data_list_page.h"

namespace kw {

// Placeholders until the row actions are built: they do nothing.
void HomeDataListPage::showFuturesPositionContextMenu(QWidget*, const AppTableTap&, const Value&) {}
void HomeDataListPage::setFuturesPositionShortcutTarget(QWidget*, const Value&) {}
void HomeDataListPage::openChartWindowByPositionRow(const Value&) {}
void HomeDataListPage::openDepthWindowByPositionRow(QWidget*, const Value&) {}
QCoro::Task<void> HomeDataListPage::cancelFuturesOrder(QWidget*, Value) { co_return; }
QCoro::Task<void> HomeDataListPage::closeFuturesPosition(QWidget*, Value, bool, std::optional<double>, bool) {
  co_return;
}
QCoro::Task<void> HomeDataListPage::confirmFuturesPositionCloseAll(QWidget*, Value) { co_return; }
void HomeDataListPage::showTpSlModifyErrorDialog(const QString&) {}

}  // namespace kw
