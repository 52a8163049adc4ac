#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/indicators/indicators_window_controller.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace kw {

class ButtonWidget;
class TextWidget;

// The indicator picker's card: the tab column on the left, and beside it
// the selected tab's options, each row showing whether its indicator is on
// the chart. A click on a row hands the option to the opener's toggle; the
// rows, the marks and the count follow the chart's list while it is open.
class IndicatorsWindowPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 520;
  static constexpr int kTabColumnWidth = 160;
  static constexpr int kTabHeight = 44;
  static constexpr int kTabsTop = 30;
  static constexpr qint64 kTabMs = 180;

  IndicatorsWindowPage(ObservableList<ChartIndicator>& indicators, IndicatorsWindowController::Toggle toggle,
                       QWidget* parent = nullptr);
  ~IndicatorsWindowPage() override;

  // Opens the picker as a modal dialog over context's window, closed by its
  // close button or a press beside it; completes once it has closed.
  static QCoro::Task<void> show(QWidget* context, ObservableList<ChartIndicator>* indicators,
                                IndicatorsWindowController::Toggle toggle);

  IndicatorsWindowController& controller() const { return *controller_; }
  // The tab under index's label.
  QRect tabRect(int index) const;
  // The current tab's rows, in the order shown.
  const std::vector<ButtonWidget*>& rows() const { return rows_; }
  TextWidget* hint() const { return hint_; }
  TextWidget* heading() const { return heading_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void rebuildContent();

  std::unique_ptr<IndicatorsWindowController> controller_;
  TextWidget* heading_ = nullptr;
  TextWidget* hint_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<ButtonWidget*> rows_;
  KitAnimation band_{this};
  Lifetime lifetime_;
};

}  // namespace kw
