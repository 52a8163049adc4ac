#pragma once

#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kw {

// The text style a chart text starts from; the widget's own fields apply
// over it where given.
struct ChartTextStyle {
  QColor color = QColor::fromRgba(chart_kit::kWhite);
  double fontSize = 14;
  int fontWeight = 400;
  // Line height as a multiple of the font size; none is the font's own.
  std::optional<double> height{};
};

// A text of the chart's kit, painted by itself. An empty text takes no room.
class ChartTextWidget : public QWidget {
 public:
  struct Params {
    QString text{};
    ChartTextStyle style{};
    std::optional<QColor> color{};
    std::optional<double> fontSize{};
    std::optional<int> fontWeight{};
    std::optional<double> height{};
    bool softWrap = true;
  };

  explicit ChartTextWidget(Params params, QWidget* parent = nullptr);
  // The label of a primary or secondary button: white, 13 px, weight 500, one line.
  static ChartTextWidget* button(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return params_.text; }
  // The style with the widget's own fields applied.
  ChartTextStyle resolvedStyle() const;
  QFont font() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override { return params_.softWrap; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int lineHeight() const;
  int textFlags() const;

  Params params_;
};

}  // namespace kw
