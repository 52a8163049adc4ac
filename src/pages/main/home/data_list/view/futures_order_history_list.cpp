#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/not_available/not_available_page.h"

namespace kw {

// Placeholder until the order-history list is built.
QWidget* HomeDataListPage::buildFuturesLimitHistoryList() {
  return new NotAvailablePage(QStringLiteral("history_entrust_tab"), NotAvailableTitle::key);
}

}  // namespace kw
