#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace kw {

enum class IconWidgetType { icon, svg, image };

// An icon of the chart's kit: an SVG or raster picture of the chart's
// resources ("assets/svg/check.svg"), or a Material Icons glyph by name,
// size × size, tinted with the colour when one is given.
class ChartIconWidget : public QWidget {
 public:
  struct Params {
    IconWidgetType type = IconWidgetType::svg;
    QString path{};
    double size = 16;
    std::optional<QColor> color{};
  };

  explicit ChartIconWidget(Params params, QWidget* parent = nullptr);

  const Params& params() const { return params_; }
  void setColor(std::optional<QColor> color);
  void setPath(const QString& path);

  // The resource an asset path names; a path starting with ":" is taken as it is.
  static QString resourcePath(const QString& path);
  // The icon drawn into a transparent picture of size × size at the scale.
  static QImage render(const Params& params, qreal scale = 1);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Params params_;
  QImage cache_;
};

}  // namespace kw
