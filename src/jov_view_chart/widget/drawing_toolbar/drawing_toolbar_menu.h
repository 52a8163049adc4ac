#pragma once

#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// The column of choices a drawing toolbar control opens (widths, line
// styles, font sizes): each row an optional picture and a text; a tap on a
// row reports its position.
class DrawingToolbarMenu : public QWidget {
 public:
  struct Entry {
    QString icon;  // a resource path, or empty
    QSizeF iconSize;
    QString text;
  };

  static constexpr QRgb kBackground = chart_kit::kSurface;
  static constexpr QRgb kText = chart_kit::kSecondaryText;
  static constexpr double kRadius = 8;
  static constexpr double kPaddingX = 8;
  static constexpr double kPaddingY = 6;
  static constexpr double kEntryPadding = 6;
  static constexpr double kIconGap = 6;
  static constexpr double kFontSize = 12;

  DrawingToolbarMenu(std::vector<Entry> entries, bool centred, std::function<void(int index)> chosen,
                     QWidget* parent = nullptr);

  const std::vector<Entry>& entries() const { return entries_; }
  // Row index in menu coordinates; the rows in order.
  QRectF entryRect(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<int> entryAt(QPointF at) const;
  QSizeF entryContentSize(const Entry& entry) const;

  std::vector<Entry> entries_;
  bool centred_;
  std::function<void(int)> chosen_;
  double rowWidth_ = 0;
  double rowHeight_ = 0;
  std::optional<int> hovered_;
  std::optional<int> pressed_;
};

}  // namespace kw
