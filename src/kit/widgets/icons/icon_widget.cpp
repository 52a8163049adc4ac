#include "kit/widgets/icons/icon_widget.h"

#include <QFont>
#include <QRawFont>
#include <QPainter>

namespace kw {
IconWidget::IconWidget(IconWidgetOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  build();
}

IconWidget::IconWidget(QString assetPath, IconWidgetSvgOptions options, QWidget* parent)
    : IconWidget(IconWidgetOptions{.type = IconWidgetType::svg,
                                   .assetPath = std::move(assetPath),
                                   .size = options.size,
                                   .width = options.width,
                                   .height = options.height,
                                   .color = options.color,
                                   .fit = options.fit,
                                   .enableShadow = options.enableShadow},
                 parent) {}

IconWidget* IconWidget::svg(const QString& assetPath, IconWidgetSvgOptions options, QWidget* parent) {
  return new IconWidget(assetPath, options, parent);
}

IconWidget* IconWidget::glyph(IconGlyph glyph, double size, std::optional<KitColor> color, QWidget* parent) {
  return new IconWidget(IconWidgetOptions{.icon = glyph, .size = size, .color = color}, parent);
}

void IconWidget::setOptions(IconWidgetOptions options) {
  if (!assign(options_, std::move(options))) return;
  build();
  update();
}

QSizeF IconWidget::boxSize() const {
  if (options_.type == IconWidgetType::icon) return {kitExtent(options_.size), kitExtent(options_.size)};
  return {kitExtent(options_.width.value_or(options_.size)), kitExtent(options_.height.value_or(options_.size))};
}

QSize IconWidget::sizeHint() const { return {kitPixels(boxSize().width()), kitPixels(boxSize().height())}; }

detail::SafeSvgAssetOptions IconWidget::pictureOptions() const {
  const QSizeF box = boxSize();
  return {.assetPath = options_.assetPath,
          .width = box.width(),
          .height = box.height(),
          .fit = options_.fit,
          .color = options_.color};
}

// The pictures are kept across new options, so a new colour or size
// redraws without reading again.
void IconWidget::build() {
  setFixedSize(sizeHint());
  const bool svg = options_.type == IconWidgetType::svg;
  if (svg) {
    if (!picture_) {
      picture_ = new detail::SafeSvgAsset(pictureOptions(), this);
    } else {
      picture_->setOptions(pictureOptions());
    }
  } else if (picture_) {
    delete picture_;
    picture_ = nullptr;
  }
  if (svg && options_.enableShadow) {
    detail::SafeSvgAssetOptions shadow = pictureOptions();
    shadow.color = KitColorRole::shadow;
    shadow.blurSigma = kShadowSigma;
    shadow.offsetY = kShadowOffset;
    if (!shadow_) {
      shadow_ = new detail::SafeSvgAsset(shadow, this);
      shadow_->stackUnder(picture_);
    } else {
      shadow_->setOptions(shadow);
    }
  } else if (shadow_) {
    delete shadow_;
    shadow_ = nullptr;
  }
  for (QWidget* part : {static_cast<QWidget*>(shadow_), static_cast<QWidget*>(picture_)}) {
    if (part) part->move(0, 0);
  }
}

// Asked of the icon font itself: a fallback font's glyph would be some
// other picture.
bool IconWidget::glyphInFont() const {
  if (!options_.icon || options_.icon->codepoint == 0) return false;
  const QRawFont font = QRawFont::fromFont(iconGlyphFont(options_.size));
  return font.isValid() && font.familyName() == kIconFontFamily &&
         font.supportsCharacter(static_cast<uint>(options_.icon->codepoint));
}

bool IconWidget::isLoaded() const {
  if (options_.type == IconWidgetType::svg) return picture_ && picture_->isDrawable();
  return glyphInFont();
}

void IconWidget::paintEvent(QPaintEvent*) {
  if (options_.type != IconWidgetType::icon || !glyphInFont()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconGlyphFont(options_.size));
  painter.setPen(color(options_.color.value_or(KitColorRole::secondaryText)));
  painter.drawText(QRectF(QPointF(0, 0), boxSize()), Qt::AlignCenter, options_.icon->text());
}

}  // namespace kw
