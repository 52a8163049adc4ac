#include "jov_view_chart/widget/quick_trade/quick_trade_panel.h"

#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/widget/quick_trade/quick_trade_amount.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace kw {
namespace {

constexpr QRgb kBorder = 0xFF232323;
constexpr double kBorderWidth = 0.8;
constexpr double kDivider = 1;
constexpr QRgb kSelection = 0x6632A5E4;
constexpr double kLabelSize = 11;
constexpr double kFieldTextSize = 12;
constexpr double kLeadingSize = 13;
constexpr double kTrailingSize = 22;
constexpr double kLeadingGap = 4;
constexpr double kUnitGap = 2;

struct Gradient {
  QRgb top;
  QRgb bottom;
};
constexpr Gradient kBuy{0xFF2BA0E1, 0xFF0C73AC};
constexpr Gradient kBuyPressed{0xFF1F7FB5, 0xFF085C89};
constexpr Gradient kSell{0xFFEF2726, 0xFFA81F22};
constexpr Gradient kSellPressed{0xFFC81D1D, 0xFF7A1718};

// Each surface is half of what the divider leaves.
constexpr double kSurfaceWidth = (QuickTradePanel::kWidth - kDivider) / 2;

QRectF surfaceRect(QuickTradePanel::Side side) {
  const double left = side == QuickTradePanel::Side::buy ? 0 : kSurfaceWidth + kDivider;
  return {left, 0, kSurfaceWidth, double(QuickTradePanel::kHeight)};
}

ChartButtonWidget* arrowButton(const char* icon, std::function<void()> onTap, QWidget* parent) {
  auto* glyph = new ChartIconWidget({.type = IconWidgetType::svg,
                                     .path = QString::fromLatin1(icon),
                                     .size = 10,
                                     .color = QColor(Qt::black)});
  auto* button = new ChartButtonWidget({.type = ButtonWidgetType::icon,
                                        .onTap = std::move(onTap),
                                        .icon = glyph,
                                        .iconColor = QColor(Qt::black),
                                        .iconHoverColor = QColor(Qt::black),
                                        .width = QuickTradePanel::kArrowWidth,
                                        .height = QuickTradePanel::kTopRowHeight / 2},
                                       parent);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

QuickTradePanel::QuickTradePanel(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  editor_ = new QLineEdit(this);
  editor_->setFrame(false);
  editor_->setFont(JovVisualFonts::text(kFieldTextSize, 400));
  editor_->setPlaceholderText(QStringLiteral("0.0"));
  editor_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  editor_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editor_->setTextMargins(0, 0, 0, 0);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Highlight, QColor::fromRgba(kSelection));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFF808080));
  editor_->setPalette(palette);
  editor_->installEventFilter(this);
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) { amountEdited(text); });
  up_ = arrowButton("assets/svg/arrow_up.svg", [this] { setAmount(QuickTradeAmount::stepped(amount_, +1), true); },
                    this);
  down_ = arrowButton("assets/svg/arrow_down.svg",
                      [this] { setAmount(QuickTradeAmount::stepped(amount_, -1), true); }, this);
  setAmount(params_.amount, false);
  layOutField();
}

QuickTradePanel::~QuickTradePanel() = default;

void QuickTradePanel::setParams(Params params) {
  const double before = params_.amount;
  const QString suffix = params_.symbolSuffix;
  params_ = std::move(params);
  // While the user types, the host's value does not overwrite the text.
  if (params_.amount != before && !editor_->hasFocus()) setAmount(params_.amount, false);
  if (params_.symbolSuffix != suffix) layOutField();
  update();
}

const JovChartStyle& QuickTradePanel::style() const {
  static const JovChartStyle fallback;
  return params_.style ? *params_.style : fallback;
}

void QuickTradePanel::setAmount(double amount, bool report) {
  amount_ = QuickTradeAmount::accepted(amount);
  const QString text = QuickTradeAmount::format(amount_);
  editor_->setText(text);
  editor_->setCursorPosition(int(text.size()));
  if (report && params_.onAmountChanged) params_.onAmountChanged(amount_);
}

void QuickTradePanel::amountEdited(const QString& text) {
  const std::optional<double> value = QuickTradeAmount::typed(text);
  if (!value) return;
  amount_ = *value;
  if (params_.onAmountChanged) params_.onAmountChanged(amount_);
}

// Queued, so a focus change inside one event does not rewrite the field;
// the queued call dies with the panel.
bool QuickTradePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::FocusOut && !settlePending_) {
    settlePending_ = true;
    QMetaObject::invokeMethod(this, [this] { settleAfterFocusLoss(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void QuickTradePanel::settleAfterFocusLoss() {
  settlePending_ = false;
  if (editor_->hasFocus()) return;
  // Typing already reported a readable text; unreadable text gives way to
  // the amount in force.
  setAmount(QuickTradeAmount::settled(editor_->text(), amount_), false);
}

QRectF QuickTradePanel::fieldRect() const {
  return {(kWidth - kFieldWidth) / 2, 0, kFieldWidth, kTopRowHeight};
}

void QuickTradePanel::layOutField() {
  const QRectF field = fieldRect();
  const QString unit = params_.symbolSuffix.trimmed().toUpper();
  const double unitWidth = unit.isEmpty() ? 0 : QFontMetricsF(JovVisualFonts::text(kLabelSize, 400)).horizontalAdvance(unit);
  const double arrowsLeft = field.right() - 0.5 - kArrowWidth;
  up_->move(int(arrowsLeft), 0);
  down_->move(int(arrowsLeft), int(kTopRowHeight / 2));
  const double editorLeft = field.left() + 0.5 + 3;
  const double editorRight = arrowsLeft - unitWidth - (unit.isEmpty() ? 0 : 2 * kUnitGap);
  editor_->setGeometry(int(editorLeft), 0, std::max(0, int(editorRight - editorLeft)), int(kTopRowHeight - 1));
}

QString QuickTradePanel::priceText(const std::optional<double>& price) const {
  return price ? style().formatPrice(*price) : QStringLiteral("--");
}

QuickTradePanel::PriceParts QuickTradePanel::splitPriceParts(const QString& text) {
  if (text == QLatin1String("--")) return {text, {}};
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  const QString integer = point < 0 ? text : text.left(point);
  QString fraction = point < 0 ? QStringLiteral("00") : text.mid(point + 1);
  while (fraction.size() < 2) fraction.append(QLatin1Char('0'));
  const QString middle = fraction.left(fraction.size() - 2);
  return {integer + QLatin1Char('.') + middle, fraction.right(2)};
}

QPainterPath QuickTradePanel::surfaceOutline(Side side, double w, double h, double notch) {
  const double c = std::clamp(notch, 0.0, std::max(w, 0.0));
  const double d = std::clamp(kTopRowHeight, 0.0, std::max(h, 0.0));
  const double r = std::clamp(kCornerRadius, 0.0, std::max(h / 2, 0.0));
  QPainterPath path;
  if (side == Side::buy) {
    path.moveTo(0, r);
    path.quadTo(0, 0, r, 0);
    path.lineTo(w - c, 0);
    path.lineTo(w - c, d);
    path.lineTo(w, d);
    path.lineTo(w, h);
    path.lineTo(r, h);
    path.quadTo(0, h, 0, h - r);
  } else {
    path.moveTo(0, d);
    path.lineTo(c, d);
    path.lineTo(c, 0);
    path.lineTo(w - r, 0);
    path.quadTo(w, 0, w, r);
    path.lineTo(w, h - r);
    path.quadTo(w, h, w - r, h);
    path.lineTo(0, h);
  }
  path.closeSubpath();
  return path;
}

QuickTradePanel::Side QuickTradePanel::sideAt(QPointF point) const {
  if (fieldRect().contains(point)) return Side::none;
  for (Side side : {Side::buy, Side::sell}) {
    const QRectF box = surfaceRect(side);
    if (surfaceOutline(side, box.width(), box.height(), kNotchWidth).contains(point - box.topLeft())) return side;
  }
  return Side::none;
}

void QuickTradePanel::setPressed(Side side, bool shown) {
  if (side == pressed_ && shown == pressShown_) return;
  pressed_ = side;
  pressShown_ = shown;
  update();
}

void QuickTradePanel::mousePressEvent(QMouseEvent* event) {
  const Side side = event->button() == Qt::LeftButton ? sideAt(event->position()) : Side::none;
  if (side == Side::none) return QWidget::mousePressEvent(event);
  setPressed(side, true);
  event->accept();
}

void QuickTradePanel::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ == Side::none) return QWidget::mouseMoveEvent(event);
  setPressed(pressed_, sideAt(event->position()) == pressed_);
}

void QuickTradePanel::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_ == Side::none || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const Side side = std::exchange(pressed_, Side::none);
  const bool completed = sideAt(event->position()) == side;
  setPressed(Side::none, false);
  if (!completed) return;
  const std::function<void()>& tap = side == Side::buy ? params_.onBuyTap : params_.onSellTap;
  if (tap) tap();
}

void QuickTradePanel::hideEvent(QHideEvent* event) {
  setPressed(Side::none, false);
  QWidget::hideEvent(event);
}

void QuickTradePanel::paintSurface(QPainter& painter, Side side) const {
  const bool pressed = pressed_ == side && pressShown_;
  const Gradient colours = side == Side::buy ? (pressed ? kBuyPressed : kBuy) : (pressed ? kSellPressed : kSell);
  const QRectF box = surfaceRect(side);
  QLinearGradient fill(box.center().x(), box.top(), box.center().x(), box.bottom());
  fill.setColorAt(0, QColor::fromRgba(colours.top));
  fill.setColorAt(1, QColor::fromRgba(colours.bottom));
  painter.fillPath(surfaceOutline(side, box.width(), box.height(), kNotchWidth).translated(box.topLeft()), fill);
}

void QuickTradePanel::paintPrice(QPainter& painter, const QRectF& section, const std::optional<double>& price) const {
  const QString text = priceText(price);
  const PriceParts parts = splitPriceParts(text);
  const QFont leadingFont = JovVisualFonts::text(kLeadingSize, 400);
  const QFont trailingFont = JovVisualFonts::text(kTrailingSize, 300);
  const QString large = parts.trailing.isEmpty() ? text : parts.trailing;
  const QFontMetricsF leadingMetrics(leadingFont);
  const QFontMetricsF trailingMetrics(trailingFont);
  const double leadingWidth = parts.leading.isEmpty() ? 0 : leadingMetrics.horizontalAdvance(parts.leading) + kLeadingGap;
  const double rowWidth = leadingWidth + trailingMetrics.horizontalAdvance(large);
  const double rowHeight = trailingMetrics.height();
  // Scaled down to fit, never up.
  const double scale = std::min({1.0, section.width() / std::max(rowWidth, 1.0), section.height() / rowHeight});
  painter.save();
  painter.translate(section.center().x() - rowWidth * scale / 2, section.center().y() - rowHeight * scale / 2);
  painter.scale(scale, scale);
  painter.setPen(Qt::white);
  const double baseline = trailingMetrics.ascent();
  if (!parts.leading.isEmpty()) {
    painter.setFont(leadingFont);
    painter.drawText(QPointF(0, baseline), parts.leading);
  }
  painter.setFont(trailingFont);
  painter.drawText(QPointF(leadingWidth, baseline), large);
  painter.restore();
}

void QuickTradePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(0, 0, kWidth, kHeight);
  QPainterPath clip;
  clip.addRoundedRect(whole, kCornerRadius, kCornerRadius);
  painter.setClipPath(clip);
  paintSurface(painter, Side::buy);
  paintSurface(painter, Side::sell);
  const QColor border = QColor::fromRgba(kBorder);
  painter.fillRect(QRectF(kSurfaceWidth, 0, kDivider, kHeight), border);

  const QRectF field = fieldRect();
  const JovChartLocalizations& texts = style().texts();
  painter.setFont(JovVisualFonts::text(kLabelSize, 400));
  const QRectF buyLabel(0, 0, field.left(), kTopRowHeight);
  const QRectF sellLabel(field.right(), 0, kWidth - field.right(), kTopRowHeight);
  for (const auto& [box, text] : {std::pair{buyLabel, texts.buy}, std::pair{sellLabel, texts.sell}}) {
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.fillRect(QRectF(box.left(), box.bottom() - kBorderWidth, box.width(), kBorderWidth), border);
  }

  painter.fillRect(field, Qt::white);
  painter.fillRect(QRectF(field.left(), 0, 0.5, kTopRowHeight), border);
  painter.fillRect(QRectF(field.right() - 0.5, 0, 0.5, kTopRowHeight), border);
  painter.fillRect(QRectF(field.left(), kTopRowHeight - 1, field.width(), 1), border);
  const QString unit = params_.symbolSuffix.trimmed().toUpper();
  if (!unit.isEmpty()) {
    const double right = field.right() - 0.5 - kArrowWidth - kUnitGap;
    painter.setPen(Qt::black);
    painter.drawText(QRectF(field.left(), 0, right - field.left(), kTopRowHeight - 1),
                     Qt::AlignRight | Qt::AlignVCenter, unit);
  }

  const double priceTop = kHeight - kPriceRowHeight;
  paintPrice(painter, QRectF(0, priceTop, kSurfaceWidth, kPriceRowHeight), params_.buyPrice);
  paintPrice(painter, QRectF(kSurfaceWidth + kDivider, priceTop, kSurfaceWidth, kPriceRowHeight), params_.sellPrice);

  painter.setClipping(false);
  QPen outline(border, kBorderWidth);
  painter.setPen(outline);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(whole.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2),
                          kCornerRadius, kCornerRadius);
}

}  // namespace kw
