#include "pages/main/home/data_list/view/home_data_list_page.h"

namespace kw {

// Placeholders until the dialogs and inline edits are built: nothing changes.
QCoro::Task<void> HomeDataListPage::showPositionTpSlDialog(QWidget*, Value) { co_return; }
QCoro::Task<bool> HomeDataListPage::submitPositionTpSlChange(Value, PositionTpSlChange) { co_return false; }
QCoro::Task<void> HomeDataListPage::showFuturesPartialCloseDialog(QWidget*, Value) { co_return; }
QCoro::Task<bool> HomeDataListPage::submitFuturesOpenOrderInlineModify(Value, OpenOrderInlineModify) {
  co_return false;
}

}  // namespace kw
