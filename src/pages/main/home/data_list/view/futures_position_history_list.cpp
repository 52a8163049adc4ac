#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/not_available/not_available_page.h"

namespace kw {

// Placeholder until the position-history list is built.
QWidget* HomeDataListPage::buildFuturesPositionHistoryList() {
  return new NotAvailablePage(QStringLiteral("history_position_tab"), NotAvailableTitle::key);
}

}  // namespace kw
