#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/blueprint/index/controller/blueprint_state.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/view/back_test_result_rows.h"

#include <QPointer>

#include <memory>
#include <vector>

class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace kw {

class AppTable;
namespace detail {
class TradeMetricCard;
}

// The bar of the three result tabs with the rule under them, open under
// the selected tab.
class BackTestTabBar : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    BackTestDetailTab selected = BackTestDetailTab::trade;
    KitAction<BackTestDetailTab> onSelect{};
    bool operator==(const Options&) const = default;
  };
  static constexpr int kHeight = 34;
  static constexpr int kTabHeight = 28;
  static constexpr double kLead = 8;
  static constexpr double kGap = 6;

  explicit BackTestTabBar(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }

  // The tabs in their order with their label keys.
  static const std::vector<std::pair<BackTestDetailTab, QString>>& tabs();
  // The translated label's width at 12 px, weight 600, plus 28.
  static double measureTabWidth(const QString& labelKey);
  QRectF tabRect(int index) const;
  // Where the rule under the selected tab opens, and how wide.
  double gapStart() const;
  double gapWidth() const;

  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int tabAt(QPointF position) const;
  Options options_;
};

namespace detail {

// The trade tab: the open position's table over the account figures.
class TradeTab : public QWidget {
  Q_OBJECT
 public:
  explicit TradeTab(QWidget* parent = nullptr);
  void refresh(const TradeTabState& model);
  AppTable* table() const { return table_; }
  const std::vector<TradeMetricCard*>& cards() const { return cards_; }
  QScrollArea* metricArea() const { return metricArea_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCards();
  AppTable* table_ = nullptr;
  QPointer<QWidget> empty_;
  QScrollArea* metricArea_ = nullptr;
  std::vector<TradeMetricCard*> cards_;
};

// The history tab: every trade record of the shown step.
class HistoryTab : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryTab(QWidget* parent = nullptr);
  void refresh(const std::deque<BlueprintOrderRecord>& records);
  AppTable* table() const { return table_; }

 private:
  AppTable* table_ = nullptr;
  QPointer<QWidget> empty_;
};

// The log tab: the run log as one read-only text, so that a selection can
// span entries and be copied.
class LogTab : public QWidget {
  Q_OBJECT
 public:
  using LogRecords = BackTestPlaybackFrame::LogRecords;
  explicit LogTab(QWidget* parent = nullptr);
  void refresh(std::shared_ptr<const LogRecords> records);
  QTextEdit* textView() const { return text_; }
  // The entries the text shows.
  const LogRecords& shownEntries() const { return shown_; }
  QWidget* emptyView() const { return empty_; }
  // Red for "ERROR", orange for "WARN" and "WARNING", blue for anything
  // else (any case).
  static QRgb resolveLevelColor(const QString& level);

 private:
  void appendEntries(size_t from);
  QWidget* empty_ = nullptr;
  QTextEdit* text_ = nullptr;
  LogRecords shown_;  // the entries in the text, in order
};

}  // namespace detail

// The backtest window's result tabs: the tab bar and the selected tab's
// body, rebuilt from the controller as its shown step or records change.
class BackTestResultTabs : public KitWidget {
  Q_OBJECT
 public:
  explicit BackTestResultTabs(BackTestController& controller, QWidget* parent = nullptr);
  ~BackTestResultTabs() override;

  BackTestTabBar* tabBar() const { return tabBar_; }
  // The body of the selected tab (one of the three tab widgets).
  QWidget* body() const { return body_; }

 private:
  void showTab(BackTestDetailTab tab);
  void refreshBody();

  BackTestController& controller_;
  BackTestTabBar* tabBar_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<BackTestDetailTab> shownTab_;
};

}  // namespace kw
