#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

// The picking part of the chart colour panel: the palette's swatches in
// rows of up to twelve, the selected one checked, and an opacity slider
// beneath. Every change reports the swatch colour with the slider's
// opacity. Taller content than the view scrolls with the wheel.
class ChartColorPaletteView : public QWidget {
 public:
  static constexpr int kSwatch = 16;
  static constexpr int kSpacing = 4;
  static constexpr int kMaxColumns = 12;
  static constexpr int kSliderGap = 12;
  static constexpr int kSliderHeight = 16;

  ChartColorPaletteView(std::vector<std::pair<QRgb, QString>> swatches, QColor selected,
                        std::function<void(QColor)> onChanged, QWidget* parent = nullptr);

  void setSelected(QColor color);
  QColor selected() const { return selected_; }
  // The swatch drawn with the check mark: the one of the selected colour's RGB.
  std::optional<int> checkedIndex() const;
  int columns() const;
  // In view coordinates, scrolling included.
  QRect swatchRect(int index) const;
  QRect sliderRect() const;
  // The slider's track: its left end is transparent, its right end opaque.
  QRectF sliderTrack() const;
  const QString& swatchName(int index) const { return swatches_[size_t(index)].second; }
  int contentHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<int> swatchAt(QPoint position) const;
  void slideTo(int x);
  void report(QColor color);

  std::vector<std::pair<QRgb, QString>> swatches_;
  QColor selected_;
  std::function<void(QColor)> onChanged_;
  bool sliding_ = false;
  int scroll_ = 0;
};

}  // namespace kw
