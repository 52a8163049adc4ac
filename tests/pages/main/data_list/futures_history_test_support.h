// Reading the history lists' tables in the panel's tests.
#pragma once

#include "pages/main/data_list/data_list_page_fixture.h"

#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"

#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace kw::test {

inline Value historyRow(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// The table of the list under the panel's tab content.
inline AppTable* historyTable(QWidget* content) { return content ? content->findChild<AppTable*>() : nullptr; }

inline QStringList columnKeys(const AppTable& table) {
  QStringList keys;
  for (const AppTableColumn& c : table.options().columns) keys << c.key;
  return keys;
}

inline int columnIndex(const AppTable& table, const QString& key) {
  const auto& columns = table.options().columns;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].key == key) return static_cast<int>(c);
  }
  return -1;
}

// The texts a cell shows, top to bottom, joined by "|".
inline QString cellText(const AppTable& table, int row, const QString& key) {
  QWidget* cell = table.cellWidget(row, columnIndex(table, key));
  if (!cell) return QStringLiteral("<no cell>");
  QList<TextWidget*> texts = cell->findChildren<TextWidget*>();
  if (auto* self = qobject_cast<TextWidget*>(cell)) texts.prepend(self);
  QStringList shown;
  for (const TextWidget* t : texts) shown << t->text();
  return shown.join(u'|');
}

// The colour of the cell's first text.
inline QRgb cellColor(const AppTable& table, int row, const QString& key) {
  QWidget* cell = table.cellWidget(row, columnIndex(table, key));
  if (!cell) return 0;
  auto* text = qobject_cast<TextWidget*>(cell);
  if (!text) text = cell->findChild<TextWidget*>();
  return text ? text->textColor().rgba() : 0;
}

inline QStringList columnTexts(const AppTable& table, const QString& key) {
  QStringList texts;
  for (int r = 0; r < static_cast<int>(table.options().rows.size()); ++r) texts << cellText(table, r, key);
  return texts;
}

// The panel over the order service with "Main" logged in and times shown
// in UTC, opened on one of the history tabs.
class HistoryListTest : public DataListPageTest {
 protected:
  void SetUp() override {
    DataListPageTest::SetUp();
    putOrderService();
    key = logInMainAccount();
    UtilityServiceReaders readers;
    readers.timeZoneId = [] { return std::optional<QString>(QStringLiteral("UTC")); };
    UtilityServiceBridge::install(std::move(readers));
  }
  void TearDown() override {
    DataListPageTest::TearDown();
    UtilityServiceBridge::reset();
  }
  void openTab(int tab, int width) {
    show(width);
    clickTab(tab);
    ASSERT_NE(table(), nullptr);
  }
  AppTable* table() { return historyTable(page->tabsContent()); }
  // A Binance row of the logged-in account: a BUY of 1 BTCUSDT, then extra.
  Value accountRow(std::initializer_list<std::pair<QString, Value>> extra) {
    Value row = historyRow({{"accountKey", Value(key)},
                            {"platform", Value("Binance")},
                            {"account", Value("Main")},
                            {"symbol", Value("BTCUSDT")},
                            {"side", Value("BUY")},
                            {"qty", Value(1)}});
    for (const auto& [k, v] : extra) row.insert(k, v);
    return row;
  }
  QString key;
};

}  // namespace kw::test
