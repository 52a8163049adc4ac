#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/not_available/not_available_page.h"

namespace kw {

// Placeholder until the positions list is built.
QWidget* HomeDataListPage::buildFuturesPositionList() {
  return new NotAvailablePage(QStringLiteral("current_position_tab"), NotAvailableTitle::key);
}

QWidget* HomeDataListPage::buildFuturesPositionSummaryBar(const QString&, double, double, double, double) const {
  return new QWidget();
}

}  // namespace kw
