#include "pages/blueprint/blueprint_canvas/painting/blueprint_node_card_painter.h"

#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/style/rounded_shapes.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/icons/gaussian_blur.h"
#include "kit/widgets/kit_color_mix.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <cstring>
#include <memory>

namespace kw {

namespace {

// Room around a card's picture for the error glow (blur 8, spread 1).
constexpr double kPictureMargin = 14;
constexpr double kCornerRadius = 8;
constexpr double kRowInset = 8;
constexpr double kHalfGap = 10;
constexpr double kDotSize = 10;
constexpr double kDotRing = 1.4;
constexpr double kTitleInset = 10;
constexpr double kIconHeight = 12;
constexpr double kGlowBlur = 8;
constexpr double kGlowSpread = 1;
constexpr QRgb kCardBackground = kCanvasCardGround;
constexpr QRgb kErrorColor = kitDarkRgb(KitColorRole::signalBad);
constexpr QRgb kAccentColor = kitDarkRgb(KitColorRole::accent);
constexpr QRgb kLabelColor = kitDarkRgb(KitColorRole::bodyText);

// A blur radius of the toolkit's box-shadow form as a Gaussian sigma.
double sigmaForBlurRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

QString colorKey(const QColor& c) { return QString::number(c.rgba(), 16); }

// The pieces of a look key: numbers as raw code units and texts after their
// length, so that the key is quick to build and no two looks share one.
void appendWord(QString& key, quint32 value) {
  key += QChar(static_cast<char16_t>(value >> 16));
  key += QChar(static_cast<char16_t>(value & 0xFFFF));
}

void appendText(QString& key, const QString& text) {
  appendWord(key, static_cast<quint32>(text.size()));
  key += text;
}

void appendNumber(QString& key, double value) {
  quint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  appendWord(key, static_cast<quint32>(bits >> 32));
  appendWord(key, static_cast<quint32>(bits));
}

// Everything that changes a card's picture, after `scaleKey` (the scale it
// is drawn at).
QString lookKey(const BlueprintNodeCardModel& card, const QString& scaleKey) {
  QString key;
  key.reserve(scaleKey.size() + 48 + card.title.size() + card.note.size() +
              24 * static_cast<qsizetype>(card.rows.size()));
  appendText(key, scaleKey);
  appendText(key, card.title);
  appendText(key, card.note);
  key += card.schema ? u'+' : u'-';
  if (card.schema) appendText(key, card.schema->id);
  appendNumber(key, card.box.height());
  key += card.selected ? u'S' : u's';
  key += card.compileError ? u'E' : u'e';
  for (const CanvasPortRowModel& row : card.rows) {
    key += u'[';
    if (row.input) {
      appendText(key, row.input->label);
      appendWord(key, row.inputDotColor.rgba());
      key += row.inputDotFilled ? u'F' : u'f';
      key += row.inputHighlighted ? u'H' : u'h';
      key += row.inlineConstParamKey ? u'C' : u'c';
    }
    key += u'|';
    if (row.output) {
      appendText(key, row.output->label);
      appendWord(key, row.outputDotColor.rgba());
      key += row.outputDotFilled ? u'F' : u'f';
      key += row.outputPendingSource ? u'P' : u'p';
    }
  }
  return key;
}

// An image in device pixels for a world-unit size at `scale`, painted in
// world units.
QImage worldImage(QSizeF size, double scale) {
  QImage image(qMax(1, qCeil(size.width() * scale)), qMax(1, qCeil(size.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Text in one colour with a soft shadow under it: the shadow is blurred
// once in the card's picture.
void drawShadowedText(QPainter& p, double scale, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color) {
  constexpr double kShadowBlur = 2;
  const double pad = 4;
  QImage shadow = worldImage(rect.size() + QSizeF(2 * pad, 2 * pad), scale);
  {
    QPainter s(&shadow);
    s.setRenderHint(QPainter::TextAntialiasing);
    s.scale(scale, scale);
    s.setFont(font);
    s.setPen(kitColorWithOpacity(kitDarkRgb(KitColorRole::shadow), 0.4));
    s.drawText(QRectF(pad, pad, rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  gaussianBlur(shadow, sigmaForBlurRadius(kShadowBlur) * scale);
  p.drawImage(QRectF(rect.left() - pad, rect.top() - pad + 1, rect.width() + 2 * pad, rect.height() + 2 * pad), shadow);
  p.setFont(font);
  p.setPen(color);
  p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void drawDot(QPainter& p, QPointF centre, const QColor& color, bool filled) {
  const double r = kDotSize / 2 - kDotRing / 2;
  p.setPen(QPen(color, kDotRing));
  p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  p.drawEllipse(centre, r, r);
}

}  // namespace

struct BlueprintNodeCardPainter::Cache {
  QHash<QString, QPixmap> cards;   // by look; the unused ones go after each paint
  QHash<QString, QImage> glows;    // by card size and scale
  QHash<QString, QImage> icons;    // by path, colour and scale
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;  // by path; null for an unreadable file

  QImage icon(const QString& path, const QColor& color, double scale, QSizeF* worldSize);
  const QImage& glow(QSizeF cardSize, double scale);
  // At `scale` picture pixels per canvas unit, for a device of `deviceRatio`.
  QPixmap render(const BlueprintNodeCardModel& card, double scale, double deviceRatio, bool pulseOn);
};

QImage BlueprintNodeCardPainter::Cache::icon(const QString& path, const QColor& color, double scale,
                                             QSizeF* worldSize) {
  auto known = renderers.constFind(path);
  if (known == renderers.constEnd()) {
    auto parsed = std::make_shared<QSvgRenderer>(QStringLiteral(":/") + path);
    known = renderers.insert(path, parsed->isValid() && !parsed->viewBoxF().isEmpty() ? parsed : nullptr);
  }
  const std::shared_ptr<QSvgRenderer> renderer = *known;
  if (!renderer) return {};
  const QRectF view = renderer->viewBoxF();
  *worldSize = QSizeF(kIconHeight * view.width() / view.height(), kIconHeight);
  const QString key = path + u'|' + colorKey(color) + u'|' + QString::number(scale, 'g', 6);
  if (const auto found = icons.constFind(key); found != icons.constEnd()) return *found;
  QImage image = worldImage(*worldSize, scale);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(QPointF(), QSizeF(image.size())));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  icons.insert(key, image);
  return image;
}

const QImage& BlueprintNodeCardPainter::Cache::glow(QSizeF cardSize, double scale) {
  const QString key = QString::number(cardSize.width()) + u'x' + QString::number(cardSize.height()) + u'@' +
                      QString::number(scale, 'g', 6);
  auto found = glows.find(key);
  if (found != glows.end()) return *found;
  QImage image = worldImage(cardSize + QSizeF(2 * kPictureMargin, 2 * kPictureMargin), scale);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kitColorWithOpacity(kErrorColor, 0.45));
    const QRectF spread = QRectF(QPointF(kPictureMargin, kPictureMargin), cardSize)
                              .adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
    p.drawRoundedRect(spread, kCornerRadius + kGlowSpread, kCornerRadius + kGlowSpread);
  }
  gaussianBlur(image, sigmaForBlurRadius(kGlowBlur) * scale);
  return *glows.insert(key, image);
}

QPixmap BlueprintNodeCardPainter::Cache::render(const BlueprintNodeCardModel& card, double scale, double deviceRatio,
                                                bool pulseOn) {
  const QSizeF size = card.box.size();
  QImage image = worldImage(size + QSizeF(2 * kPictureMargin, 2 * kPictureMargin), scale);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  if (card.compileError && pulseOn) {
    p.drawImage(QPointF(), glow(size, scale));
  }
  p.scale(scale, scale);
  p.translate(kPictureMargin, kPictureMargin);
  const QRectF frame(QPointF(), size);

  QPainterPath shape;
  shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
  p.fillPath(shape, QColor::fromRgba(kCardBackground));

  // Title bar: category gradient, sheen, content, bottom line.
  const QRectF title(0, 0, size.width(), card.titleHeight);
  const QPainterPath titlePath = topRoundedShape(title, kCornerRadius);
  const QColor tint = resolveNodeTitleGradientColor(card.schema.get());
  QLinearGradient gradient(title.topLeft(), title.bottomRight());
  QColor from = tint;
  from.setAlpha(0x80);
  QColor to = tint;
  to.setAlpha(0);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  p.fillPath(titlePath, gradient);
  QLinearGradient sheen(QPointF(0, 0), QPointF(0, 24));
  sheen.setColorAt(0, kitColorWithAlpha(kCanvasLight, 0x33));
  sheen.setColorAt(1, kitColorWithAlpha(kCanvasLight, 0));
  p.save();
  p.setClipPath(titlePath);
  p.fillRect(QRectF(0, 0, size.width(), 24), sheen);
  p.restore();

  const QFont titleFont = kitFont(12, 600);
  const QFont noteFont = kitFont(11, 400);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF noteMetrics(noteFont);
  const double titleLine = titleMetrics.height();
  const double contentTop = card.note.isEmpty() ? (card.titleHeight - titleLine) / 2
                                                : noteLineRect(card).top() - card.box.top() - 2 - titleLine;
  double x = kTitleInset;
  const QString iconPath = resolveNodeTitleIcon(card.schema.get());
  if (!iconPath.isEmpty()) {
    QSizeF iconSize;
    const QImage shadow = icon(iconPath, kitColorWithOpacity(kitDarkRgb(KitColorRole::shadow), 0.4), scale, &iconSize);
    const QImage white = icon(iconPath, KitColor(KitColorRole::strongText).resolve(), scale, &iconSize);
    if (!white.isNull()) {
      const QRectF at(x, contentTop + (titleLine - kIconHeight) / 2, iconSize.width(), iconSize.height());
      p.drawImage(at.translated(0, 1), shadow);
      p.drawImage(at, white);
      x += iconSize.width() + 6;
    }
  }
  const double textWidth = size.width() - kTitleInset - x;
  drawShadowedText(p, scale, QRectF(x, contentTop, textWidth, titleLine),
                   titleMetrics.elidedText(card.title, Qt::ElideRight, textWidth), titleFont,
                   KitColor(KitColorRole::strongText).resolve());
  if (!card.note.isEmpty()) {
    const QRectF line = noteLineRect(card).translated(-card.box.topLeft());
    p.setFont(noteFont);
    p.setPen(kitColorWithOpacity(kitDarkRgb(KitColorRole::strongText), 0.86));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, noteMetrics.elidedText(card.note, Qt::ElideRight, line.width()));
  }
  p.fillRect(QRectF(0, card.titleHeight - 1.5, size.width(), 1.5), QColor::fromRgba(kCanvasDark));

  // Port rows.
  const QFont labelFont = kitFont(10, 400);
  const QFontMetricsF labelMetrics(labelFont);
  const double halfWidth = (size.width() - 2 * kRowInset - kHalfGap) / 2;
  for (int i = 0; i < static_cast<int>(card.rows.size()); ++i) {
    const CanvasPortRowModel& row = card.rows[static_cast<std::size_t>(i)];
    const double top = card.titleHeight + i * kCanvasPortRowHeight;
    const double centre = top + kCanvasPortRowHeight / 2;
    p.setFont(labelFont);
    if (row.input) {
      drawDot(p, QPointF(kRowInset + kDotSize / 2, centre), row.inputDotColor, row.inputDotFilled);
      const double labelLeft = kRowInset + kDotSize + 4;
      double labelRight = kRowInset + halfWidth;
      if (row.inlineConstParamKey) labelRight -= kInlineConstFieldWidth + 2;
      const double width = std::max(0.0, labelRight - labelLeft);
      p.setPen(row.inputHighlighted ? KitColor(KitColorRole::strongText).resolve() : QColor::fromRgba(kLabelColor));
      p.drawText(QRectF(labelLeft, top, width, kCanvasPortRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                 labelMetrics.elidedText(row.input->label, Qt::ElideRight, width));
    }
    if (row.output) {
      const double dotLeft = size.width() - kRowInset - kDotSize;
      drawDot(p, QPointF(dotLeft + kDotSize / 2, centre), row.outputDotColor, row.outputDotFilled);
      const double labelRight = dotLeft - 4;
      const double labelLeft = size.width() - kRowInset - halfWidth;
      const double width = std::max(0.0, labelRight - labelLeft);
      p.setPen(row.outputPendingSource ? KitColor(KitColorRole::strongText).resolve() : QColor::fromRgba(kLabelColor));
      p.drawText(QRectF(labelLeft, top, width, kCanvasPortRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                 labelMetrics.elidedText(row.output->label, Qt::ElideRight, width));
    }
  }

  // Border on top: the error look wins over the selected one.
  QPen border;
  if (card.compileError) {
    border = QPen(pulseOn ? QColor::fromRgba(kErrorColor) : kitColorWithOpacity(kErrorColor, 0.35), 1.9);
  } else {
    border = QPen(card.selected ? kitColorWithOpacity(kAccentColor, 0.8) : QColor::fromRgba(kCanvasDark), 1.5);
  }
  p.setPen(border);
  p.setBrush(Qt::NoBrush);
  const double inset = border.widthF() / 2;
  p.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
  p.end();

  QPixmap pixmap = QPixmap::fromImage(image);
  // Drawn untransformed: one picture pixel is one device pixel.
  pixmap.setDevicePixelRatio(deviceRatio);
  return pixmap;
}

BlueprintNodeCardPainter::BlueprintNodeCardPainter() : cache_(std::make_unique<Cache>()) {}
BlueprintNodeCardPainter::~BlueprintNodeCardPainter() = default;

void BlueprintNodeCardPainter::paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                     const QSet<QString>& dragIds) {
  const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double scale = frame.zoom * deviceRatio;
  QHash<QString, QPixmap> used;
  used.reserve(cache_->cards.size());
  const QString scaleKey = QString::number(scale, 'g', 6);
  painter.save();
  // The pictures are drawn at the view's own pixels: through the zoomed world
  // transform Qt would resample every card.
  const QTransform world = painter.worldTransform();
  painter.resetTransform();
  for (const BlueprintNodeCardModel& card : frame.cards) {
    if (!card.node) continue;
    const bool pulse = card.compileError && frame.compileErrorPulseOn;
    QString key = lookKey(card, scaleKey);
    key += pulse ? u'+' : u'-';
    QPixmap picture = used.value(key);
    if (picture.isNull()) {
      picture = cache_->cards.value(key);
      if (picture.isNull()) picture = cache_->render(card, scale, deviceRatio, pulse);
      used.insert(key, picture);
    }
    QPointF at = card.box.topLeft() - QPointF(kPictureMargin, kPictureMargin);
    if (dragIds.contains(card.node->id())) at += dragOffset;
    const QPointF device = world.map(at) * deviceRatio;
    painter.setOpacity(card.opacity);
    painter.drawPixmap(QPointF(std::round(device.x()), std::round(device.y())) / deviceRatio, picture);
  }
  painter.restore();
  cache_->cards = std::move(used);
  // The glow and icon pictures are few; they stay for the next scale only.
  if (cache_->glows.size() > 32) cache_->glows.clear();
  if (cache_->icons.size() > 64) cache_->icons.clear();
}

}  // namespace kw
