#pragma once

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class ChartButtonWidget;
class ChartColorPaletteView;
class ChartShadowEntry;
struct JovChartStyle;

// The chart's colour panel: a header with the colour being chosen and its
// code, the palette with an opacity slider, and Close and Confirm. Only
// Confirm reports a colour.
class ChartColorPickerPanel : public QWidget {
 public:
  static constexpr int kPadding = 8;
  static constexpr int kGap = 8;
  static constexpr int kHeaderSwatch = 18;
  static constexpr double kRadius = 6;
  static constexpr int kButtonWidth = 82;
  static constexpr int kButtonHeight = 30;

  struct Params {
    QColor color{};
    std::shared_ptr<const JovChartStyle> style{};
    double width = 360;
    double height = 520;
    // The window the panel floats in; it never takes more than it allows.
    QSize windowSize{};
    std::function<void()> onClose{};
    std::function<void(QColor)> onConfirm{};
  };

  explicit ChartColorPickerPanel(Params params, QWidget* parent = nullptr);
  ~ChartColorPickerPanel() override;

  // The size of the box: min(max(window width − 24, 240), width) by
  // min(max(window height × 0.72, 300), height).
  static QSize boxSize(QSize windowSize, double width, double height);

  // A rebuild with the caller's colour: a different one starts the choice again.
  void setColor(QColor color);
  QColor draftColor() const { return draft_; }
  QString headerCode() const;
  ChartColorPaletteView* paletteView() const { return palette_; }
  ChartButtonWidget* closeButton() const { return closeButton_; }
  ChartButtonWidget* confirmButton() const { return confirmButton_; }

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int headerHeight() const;
  void setDraft(QColor color);

  Params params_;
  QColor draft_;
  ChartColorPaletteView* palette_ = nullptr;
  ChartButtonWidget* closeButton_ = nullptr;
  ChartButtonWidget* confirmButton_ = nullptr;
  QPointer<ChartShadowEntry> shadow_;
};

}  // namespace kw
