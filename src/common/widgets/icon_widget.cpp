#include "common/widgets/icon_widget.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace kw {
namespace detail {
namespace {

QHash<QString, QByteArray>& bytesCache() {
  static QHash<QString, QByteArray> cache;
  return cache;
}

int g_readCount = 0;

// The packed files are Qt resources under the same relative paths.
QString resourcePath(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }

QRectF fittedRect(const QSizeF& picture, const QRectF& box, IconFit fit) {
  if (fit == IconFit::fill || picture.isEmpty()) return box;
  const double sx = box.width() / picture.width();
  const double sy = box.height() / picture.height();
  const double scale = fit == IconFit::contain ? qMin(sx, sy) : qMax(sx, sy);
  const QSizeF size = picture * scale;
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

std::optional<QByteArray> SafeSvgAsset::loadBytes(const QString& assetPath) {
  auto& cache = bytesCache();
  if (auto it = cache.constFind(assetPath); it != cache.constEnd()) return it.value();
  QFile file(resourcePath(assetPath));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  ++g_readCount;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  cache.insert(assetPath, bytes);
  return bytes;
}

int SafeSvgAsset::readCount() { return g_readCount; }

SafeSvgAsset::SafeSvgAsset(QString assetPath) : assetPath_(std::move(assetPath)) {
  if (std::optional<QByteArray> bytes = loadBytes(assetPath_)) {
    auto renderer = std::make_unique<QSvgRenderer>(*bytes);
    if (renderer->isValid()) renderer_ = std::move(renderer);
  }
}

SafeSvgAsset::~SafeSvgAsset() = default;

void SafeSvgAsset::paint(QPainter& painter, const QRectF& box, IconFit fit,
                         const std::optional<QColor>& color) const {
  if (!renderer_ || box.isEmpty()) return;
  const QRectF target = fittedRect(renderer_->viewBoxF().size(), box, fit);
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  if (!color) {
    renderer_->render(&painter, target);
  } else {
    // Source-in: the picture's coverage in one colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((box.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
      QPainter p(&layer);
      p.setRenderHint(QPainter::Antialiasing);
      renderer_->render(&p, target.translated(-box.topLeft()));
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRectF(QPointF(0, 0), box.size()), *color);
    }
    painter.drawImage(box.topLeft(), layer);
  }
  painter.restore();
}

}  // namespace detail

IconWidget::IconWidget(QString assetPath, IconWidgetSvgOptions options, QWidget* parent)
    : QWidget(parent), options_(options), asset_(std::move(assetPath)) {
  setFixedSize(sizeHint());
}

IconWidget* IconWidget::svg(const QString& assetPath, IconWidgetSvgOptions options, QWidget* parent) {
  return new IconWidget(assetPath, options, parent);
}

QSizeF IconWidget::boxSize() const {
  return QSizeF(options_.width.value_or(options_.size), options_.height.value_or(options_.size));
}

QSize IconWidget::sizeHint() const {
  const QSizeF box = boxSize();
  return QSize(qCeil(box.width()), qCeil(box.height()));
}

void IconWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  asset_.paint(painter, QRectF(QPointF(0, 0), boxSize()), options_.fit, options_.color);
}

}  // namespace kw
