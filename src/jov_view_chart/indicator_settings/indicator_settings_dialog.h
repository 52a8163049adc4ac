#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace kw {

class ChartButtonWidget;
struct JovChartStyle;

// The live settings of one indicator, inside its window: a translucent
// barrier over the whole window (a press on it closes the dialog) holding
// the frame with the title bar, the indicator's name, the kind's panel and
// the reset and confirm buttons. Tab and Shift+Tab stay inside the frame.
// Edits are applied by the panel as they are made; closing keeps them.
class IndicatorSettingsDialog : public QWidget {
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr double kMaxHeightShare = 0.7;
  static constexpr int kTitleBarHeight = 34;
  static constexpr QRgb kBarrierColor = 0x80000000;

  // Made as an entry of the window's overlay over anchor; shown at once.
  IndicatorSettingsDialog(QWidget* anchor, IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                          std::function<void()> onChanged, std::function<void()> onClosed);
  ~IndicatorSettingsDialog() override;

  QWidget* frame() const { return frame_; }
  QWidget* titleBar() const { return titleBar_; }
  // The kind's panel, null for a kind without one.
  QWidget* panel() const { return panel_; }
  ChartButtonWidget* resetButton() const { return reset_; }
  ChartButtonWidget* confirmButton() const { return confirm_; }
  ChartButtonWidget* closeButton() const { return close_; }
  QPoint dragOffset() const { return dragOffset_; }
  // Pops the dialog (deleted later) and reports onClosed once.
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  class TitleBar;

  void place();
  void refreshFooter();

  IndicatorInstancePtr instance_;
  std::shared_ptr<const JovChartStyle> style_;
  std::function<void()> onClosed_;
  IndicatorSettingsActions actions_;
  QWidget* frame_ = nullptr;
  QWidget* titleBar_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* panel_ = nullptr;
  ChartButtonWidget* reset_ = nullptr;
  ChartButtonWidget* confirm_ = nullptr;
  ChartButtonWidget* close_ = nullptr;
  QPoint dragOffset_;
  bool closed_ = false;
  Lifetime lifetime_;
};

// Opens the settings of instance over the chart view's window. onChanged
// runs after every applied edit; onClosed when the dialog goes.
IndicatorSettingsDialog* showIndicatorSettingsDialog(QWidget* chartView, const IndicatorInstancePtr& instance,
                                                     std::function<void()> onChanged,
                                                     std::shared_ptr<const JovChartStyle> style,
                                                     std::function<void()> onClosed = {});

}  // namespace kw
