#pragma once

#include "foundation/observable.h"
#include "services/system/log_service.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QPlainTextEdit;
class QStackedLayout;

namespace kw {

class HomeDataListController;
class TextWidget;

// The log tab's content: the visible runtime log entries, newest first, as
// one selectable text in a scroll view that the controller's log scroll
// controller drives; "no_logs" while there are none. A secondary press
// anywhere on it asks for the log menu with the entries shown.
class RuntimeLogList : public QWidget {
  Q_OBJECT
 public:
  using MenuRequest = std::function<void(const std::vector<RuntimeLogEntry>& entries, QPoint globalPosition)>;

  RuntimeLogList(HomeDataListController& controller, MenuRequest onMenu, QWidget* parent = nullptr);
  ~RuntimeLogList() override;

  // The line an entry shows and copies as.
  static QString entryText(const RuntimeLogEntry& entry);

  const std::vector<RuntimeLogEntry>& shownEntries() const { return entries_; }
  QPlainTextEdit* textView() const { return text_; }
  TextWidget* emptyState() const { return empty_; }
  bool isShowingEmptyState() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(const std::vector<RuntimeLogEntry>& entries);

  HomeDataListController& controller_;
  MenuRequest onMenu_;
  std::vector<RuntimeLogEntry> entries_;
  QStackedLayout* stack_ = nullptr;
  TextWidget* empty_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw
