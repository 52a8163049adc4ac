#pragma once

#include "kit/widgets/icons/icon_fit.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/icons/safe_svg_asset.h"
#include "kit/widgets/kit_widget.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace kw {

enum class IconWidgetType { icon, svg };

struct IconWidgetOptions {
  IconWidgetType type = IconWidgetType::icon;
  std::optional<IconGlyph> icon{};  // the icon kind's glyph
  QString assetPath{};              // the SVG kind's file in the bundle
  double size = 24;                 // edge of the icon's square
  std::optional<double> width{};    // SVG kind: the box, size when absent
  std::optional<double> height{};
  // One colour for the whole icon; without it an SVG keeps its own colours
  // and a glyph is secondaryText.
  std::optional<KitColor> color{};
  IconFit fit = IconFit::contain;
  bool enableShadow = false;  // SVG kind: a soft dark shadow under the icon

  bool operator==(const IconWidgetOptions&) const = default;
};

// The named arguments of IconWidget::svg.
struct IconWidgetSvgOptions {
  double size = 24;
  std::optional<double> width{};
  std::optional<double> height{};
  std::optional<KitColor> color{};
  IconFit fit = IconFit::contain;
  bool enableShadow = false;
};

// The application's icon: a glyph of the icon font, or an SVG of the bundle
// drawn by detail::SafeSvgAsset (with enableShadow, over a black copy
// blurred by a sigma of 3 and moved 1 pixel down). It always keeps its box:
// an icon that cannot be drawn (missing or broken file, unknown glyph)
// leaves it empty.
class IconWidget : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kShadowSigma = 3;
  static constexpr double kShadowOffset = 1;

  explicit IconWidget(IconWidgetOptions options, QWidget* parent = nullptr);
  IconWidget(QString assetPath, IconWidgetSvgOptions options, QWidget* parent = nullptr);

  static IconWidget* svg(const QString& assetPath, IconWidgetSvgOptions options = {}, QWidget* parent = nullptr);
  static IconWidget* glyph(IconGlyph glyph, double size = 24, std::optional<KitColor> color = std::nullopt,
                           QWidget* parent = nullptr);

  void setOptions(IconWidgetOptions options);
  const IconWidgetOptions& options() const { return options_; }
  const QString& assetPath() const { return options_.assetPath; }
  QSizeF boxSize() const;
  // SVG kind: the picture is drawn; icon kind: the font has the glyph.
  bool isLoaded() const;
  detail::SafeSvgAsset* picture() const { return picture_; }
  detail::SafeSvgAsset* shadow() const { return shadow_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  detail::SafeSvgAssetOptions pictureOptions() const;
  bool glyphInFont() const;

  IconWidgetOptions options_;
  detail::SafeSvgAsset* picture_ = nullptr;
  detail::SafeSvgAsset* shadow_ = nullptr;
};

}  // namespace kw
