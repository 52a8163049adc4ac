#pragma once

#include "foundation/observable.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class ChartButtonWidget;
class ChartColorPickerPanel;
class DrawingToolbarDropdown;
struct JovChartStyle;

// How the chart picks a colour: a tap on the trigger opens the colour
// panel centred under it; Confirm reports the chosen colour and closes,
// Close or a press outside closes and reports nothing. Each opening starts
// from the colour in use.
class ChartColorPickerDropdown : public QWidget {
 public:
  struct Params {
    QColor color{};
    std::function<void(QColor)> onChanged{};
    std::shared_ptr<const JovChartStyle> style{};
    QWidget* child = nullptr;
    double panelWidth = 360;
    double panelHeight = 520;
  };

  explicit ChartColorPickerDropdown(Params params, QWidget* parent = nullptr);
  ~ChartColorPickerDropdown() override;

  // A rebuild by the owner with the colour now in use.
  void setColor(QColor color);
  void setStyle(std::shared_ptr<const JovChartStyle> style) { params_.style = std::move(style); }
  DrawingToolbarDropdown* dropdown() const { return dropdown_; }
  // The open panel, or null.
  ChartColorPickerPanel* panel() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Params params_;
  ChartButtonWidget* trigger_ = nullptr;
  DrawingToolbarDropdown* dropdown_ = nullptr;
  QPointer<ChartColorPickerPanel> panel_;
  Lifetime lifetime_;
};

}  // namespace kw
