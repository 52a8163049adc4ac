#pragma once

#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/main/home/data_list/view/futures_history_tables.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace kw {

class HomeDataListController;

// What both history lists share: one table that is given new options when
// what it shows changes (the logged-in account, the keyword, the loading
// flag, the language, and the rows the subclass reads), at most once per
// event-loop turn; optionally the sub-tab strip (with its divider) on its
// left. The rows are worked out again only when something they come from
// changed.
class FuturesHistoryListFrame : public QWidget {
 public:
  static constexpr int kStripWidth = 130;

  explicit FuturesHistoryListFrame(HomeDataListController& controller, QWidget* parent = nullptr);
  ~FuturesHistoryListFrame() override;

  AppTable* table() const { return table_; }
  QWidget* strip() const { return strip_; }

 protected:
  // Hands the rows on with showStrip and showTable, reading them again when
  // takeRowsStale says so.
  virtual void render() = 0;
  HomeDataListController& controller() const { return controller_; }
  CoalescedRebuild& rebuild() { return rebuild_; }
  // Something the rows come from changed: a rebuild that reads them again.
  void rowsChanged();
  // Whether the rows changed since the last call.
  bool takeRowsStale();
  // The strip for this selection; rebuilt only when the selection changes.
  void showStrip(int selected, const QStringList& labels, std::function<void(int)> onSelect);
  void showTable(const std::vector<AppTableColumn>& columns, const ValueList& rows);

 private:
  HomeDataListController& controller_;
  CoalescedRebuild rebuild_;
  QHBoxLayout* row_ = nullptr;
  QPointer<QWidget> strip_;
  int stripSelected_ = -1;
  AppTable* table_ = nullptr;
  QPointer<QWidget> empty_;
  bool languageChanged_ = false;
  int rowsVersion_ = 1;
  int shownVersion_ = 0;
};

}  // namespace kw
