#include "pages/main/extension/extension_thumbnail.h"

#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/kit_color_mix.h"
#include "pages/main/extension/extension_market_texts.h"
#include "pages/main/extension/market_pictures.h"
#include "services/system/extension_service.h"

#include <QPainter>
#include <QPainterPath>

namespace kw {

namespace {

constexpr QRgb kGeneratedGround = kitDarkRgb(KitColorRole::raised);
constexpr double kPuzzleSize = 20;

}  // namespace

ExtensionThumbnail::ExtensionThumbnail(const MarketExtension& extension, double width, double height,
                                       QWidget* parent)
    : KitWidget(parent),
      address_(resolveExtensionApiImageUrl(extension.effectiveThumbnailUrl())),
      accent_(extensionAccentForType(extension.type())),
      size_(kitExtent(width), kitExtent(height)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (address_.isEmpty() || !MarketPictures::mayFetch(address_)) return;
  if (const std::optional<QImage> known = MarketPictures::shared().known(address_)) {
    show(*known);
    return;
  }
  showing_ = Showing::loading;
  spawn(load());
}

QCoro::Task<void> ExtensionThumbnail::load() {
  const LifetimeGuard guard = lifetime().guard();
  const QImage picture = co_await MarketPictures::shared().picture(address_);
  if (!guard) co_return;
  show(picture);
}

void ExtensionThumbnail::show(const QImage& picture) {
  picture_ = picture;
  showing_ = picture.isNull() ? Showing::generated : Showing::picture;
  update();
}

QSize ExtensionThumbnail::sizeHint() const { return {kitPixels(size_.width()), kitPixels(size_.height())}; }

void ExtensionThumbnail::paintEvent(QPaintEvent*) {
  if (showing_ == Showing::loading) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF(0, 0), size_);
  if (showing_ == Showing::generated) {
    detail::paintGeneratedThumbnail(painter, box, accent_);
    return;
  }
  QPainterPath clip;
  clip.addRoundedRect(box, kRadius, kRadius);
  painter.setClipPath(clip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF source = picture_.size();
  const double scale = std::max(box.width() / source.width(), box.height() / source.height());
  const QSizeF drawn = source * scale;
  painter.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture_);
}

namespace detail {

void paintGeneratedThumbnail(QPainter& painter, const QRectF& box, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(box.topLeft(), box.bottomRight());
  ground.setColorAt(0, kitColorWithOpacity(accent, 0.30));
  ground.setColorAt(1, QColor::fromRgba(kGeneratedGround));
  painter.setPen(QPen(kitColorWithOpacity(accent, 0.34), 1));
  painter.setBrush(ground);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), ExtensionThumbnail::kRadius, ExtensionThumbnail::kRadius);
  painter.setFont(iconGlyphFont(kPuzzleSize));
  painter.setPen(KitColor(KitColorRole::strongText).resolve());
  const QRectF piece(box.center() - QPointF(kPuzzleSize / 2, kPuzzleSize / 2), QSizeF(kPuzzleSize, kPuzzleSize));
  painter.drawText(piece, Qt::AlignCenter, IconGlyph::extension().text());
  painter.restore();
}

}  // namespace detail

}  // namespace kw
