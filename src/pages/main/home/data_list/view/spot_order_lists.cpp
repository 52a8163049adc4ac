#include "pages/main/home/data_list/view/home_data_list_page.h"

#include "pages/not_available/not_available_page.h"

// Stubs until the spot tables land.
namespace kw {
QWidget* HomeDataListPage::buildSpotOrderList() {
  return new NotAvailablePage(QStringLiteral("spot"), NotAvailableTitle::key);
}
AppTableColumn HomeDataListPage::buildSpotSharedColumn(const QString& key) { return {.title = key, .key = key}; }
}  // namespace kw
