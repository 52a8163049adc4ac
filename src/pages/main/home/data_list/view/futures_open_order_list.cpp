#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/not_available/not_available_page.h"

namespace kw {

// Placeholders until the open-order list is built.
QWidget* HomeDataListPage::buildFuturesLimitList() {
  return new NotAvailablePage(QStringLiteral("current_entrust_tab"), NotAvailableTitle::key);
}

QWidget* HomeDataListPage::buildFuturesOpenOrderTypeTabs(int, std::function<void(int)>, const QStringList&) {
  return new QWidget();
}

Value HomeDataListPage::buildFuturesOpenOrderRow(const Value& row) { return row; }

}  // namespace kw
