#include "pages/main/home/data_list/view/home_data_list_page.h"

// Stubs until the spot actions land.
namespace kw {
void HomeDataListPage::showSpotOpenOrderContextMenu(QWidget*, const AppTableTap&, const Value&) {}
QCoro::Task<void> HomeDataListPage::cancelSpotOrder(QWidget*, Value) { co_return; }
QCoro::Task<void> HomeDataListPage::showSpotOpenOrderTpSlDialog(QWidget*, Value) { co_return; }
QCoro::Task<bool> HomeDataListPage::submitSpotOpenOrderInlineModify(Value, SpotTpSlChange) { co_return false; }
void HomeDataListPage::openDepthWindowBySpotOrderRow(QWidget*, const Value&) {}
}  // namespace kw
