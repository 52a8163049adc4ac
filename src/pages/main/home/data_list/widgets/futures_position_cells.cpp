#include "pages/main/home/data_list/widgets/futures_position_cells.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/controller/futures_position_state.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr QRgb kTagGround = kitDarkRgb(KitColorRole::raised);
constexpr QRgb kOperateGround = kitDarkRgb(KitColorRole::panelBackground);
constexpr QRgb kLoadingGrey = kitDarkRgb(KitColorRole::secondaryText);
constexpr double kOperateHeight = 22;
constexpr double kOperateInset = 8;
constexpr double kOperateTextSize = 11;
constexpr double kOperateSpinnerSize = 10;

// The three sizes the cells use; the fonts are made once.
const QFont& cellFont(double size) {
  static const QFont regular12 = kitFont(12, 400);
  static const QFont regular11 = kitFont(11, 400);
  static const QFont regular10 = kitFont(10, 400);
  if (size >= 12) return regular12;
  if (size >= 11) return regular11;
  return regular10;
}

// The height of a line in cellFont(size): measured once per font, as a
// refresh sets the lines of every cell in view.
double cellLineHeight(double size) {
  static const double regular12 = QFontMetricsF(cellFont(12)).height();
  static const double regular11 = QFontMetricsF(cellFont(11)).height();
  static const double regular10 = QFontMetricsF(cellFont(10)).height();
  if (size >= 12) return regular12;
  if (size >= 11) return regular11;
  return regular10;
}

// The label on one line, cut with an ellipsis when the button is narrow
// (the button's own label clips).
void ellipsizeLabel(ButtonWidget* button) {
  TextWidget* label = button->label();
  if (!label) return;
  TextWidgetOptions look = label->options();
  look.maxLines = 1;
  look.softWrap = false;
  look.overflow = TextOverflow::ellipsis;
  label->setOptions(std::move(look));
}

}  // namespace

// ---- FuturesPositionTextCell ----------------------------------------------------

FuturesPositionTextCell::FuturesPositionTextCell(std::vector<Line> lines, QWidget* parent)
    : KitWidget(parent), AppTablePaintedCell(Pixels::keptWhileUnchanged), lines_(std::move(lines)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  shapeLines();
}

void FuturesPositionTextCell::shapeLines() {
  lookChanged();
  shaped_.resize(lines_.size());
  lineHeights_.resize(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    const QString text = lines_[i].translated ? kw::tr(lines_[i].text) : lines_[i].text;
    const double size = i == 0 ? kTextSize : kSecondLineSize;
    shaped_[i].setText(text, cellFont(size));
    lineHeights_[i] = cellLineHeight(size);
  }
  hint_.reset();
}

void FuturesPositionTextCell::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change != KitChange::locale) return;
  shapeLines();
  updateGeometry();
  update();
}

QString FuturesPositionTextCell::shownText(int line) const {
  if (line < 0 || line >= static_cast<int>(shaped_.size())) return {};
  return shaped_[static_cast<size_t>(line)].shownText(width());
}

// Asked on every placing of the cell: worked out once per lines and language.
QSize FuturesPositionTextCell::sizeHint() const {
  if (!hint_) {
    double wide = 0;
    double high = 0;
    for (size_t i = 0; i < shaped_.size(); ++i) {
      wide = std::max(wide, shaped_[i].naturalWidth());
      high += lineHeights_[i];
    }
    hint_ = QSize(static_cast<int>(std::ceil(wide)), static_cast<int>(std::ceil(high)));
  }
  return *hint_;
}

void FuturesPositionTextCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCell(p);
}

void FuturesPositionTextCell::paintCell(QPainter& p) const {
  if (shaped_.empty()) return;
  double total = 0;
  for (const double high : lineHeights_) total += high;
  double y = (height() - total) / 2;
  for (size_t i = 0; i < shaped_.size(); ++i) {
    p.setPen(color(lines_[i].color));
    shaped_[i].draw(p, QPointF(0, y), width());
    y += lineHeights_[i];
  }
}

void FuturesPositionTextCell::setLines(std::vector<Line> lines) {
  if (lines == lines_) return;
  lines_ = std::move(lines);
  shapeLines();
  updateGeometry();
  update();
}

FuturesPositionSymbolBlock::FuturesPositionSymbolBlock(const Value& row, QWidget* parent)
    : KitWidget(parent), AppTablePaintedCell(Pixels::keptWhileUnchanged) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setRow(row);
}

void FuturesPositionSymbolBlock::setRow(const Value& row) {
  const QString symbol = symbol_;
  const QString kindKey = kindKey_;
  const QString marginKey = marginKey_;
  const QString leverage = leverage_;
  symbol_ = GeneralUtils::normalizeSymbolPair(row.get(QStringLiteral("symbol")));
  kindKey_ = HomeDataListController::asBool(row.get(QStringLiteral("isPerpetual"))) ? QStringLiteral("perpetual")
                                                                                    : QStringLiteral("delivery_label");
  marginKey_ = row.get(QStringLiteral("marginType")).toString().trimmed().toUpper() == QLatin1String("CROSS")
                   ? QStringLiteral("cross_margin_mode_label")
                   : QStringLiteral("isolated_margin_mode_label");
  // A leverage the exchange has not told yet reads as unknown, not as 0x.
  const double lever = HomeDataListController::asNum(row.get(QStringLiteral("leverage")));
  leverage_ = lever > 0 ? GeneralUtils::formatDecimalText(Value(lever), 0) + QLatin1Char('x') : QStringLiteral("--");
  symbolLine_.setText(symbol_, cellFont(kSymbolSize));
  if (symbol != symbol_ || kindKey != kindKey_ || marginKey != marginKey_ || leverage != leverage_) {
    lookChanged();
    updateGeometry();
    update();
  }
}

// Read when drawn, so a language switch shows the new words.
QStringList FuturesPositionSymbolBlock::tagTexts() const {
  return {kw::tr(kindKey_), kw::tr(marginKey_) + QLatin1Char(' ') + leverage_};
}

QSize FuturesPositionSymbolBlock::sizeHint() const {
  const QFontMetricsF symbol(cellFont(kSymbolSize));
  const QStringList texts = tagTexts();
  double tags = 0;
  for (int i = 0; i < 2; ++i) {
    tagLines_[i].setText(texts[i], cellFont(kTagSize));
    tags += tagLines_[i].naturalWidth() + 2 * kTagInset + kTagGap;
  }
  const double wide = std::max(symbolLine_.naturalWidth(), tags - kTagGap);
  return {static_cast<int>(std::ceil(wide)), static_cast<int>(std::ceil(symbol.height() + kLineGap + kTagHeight))};
}

void FuturesPositionSymbolBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCell(p);
}

void FuturesPositionSymbolBlock::paintCell(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF symbol(cellFont(kSymbolSize));
  const double total = symbol.height() + kLineGap + kTagHeight;
  const double top = (height() - total) / 2;
  p.setPen(color(KitColorRole::strongText));
  symbolLine_.draw(p, QPointF(0, top), width());

  // The tags at their natural size, scaled down together when the column is narrower.
  const QStringList texts = tagTexts();
  const double tagTextHeight = QFontMetricsF(cellFont(kTagSize)).height();
  double natural = kTagGap;
  for (int i = 0; i < 2; ++i) {
    tagLines_[i].setText(texts[i], cellFont(kTagSize));
    natural += tagLines_[i].naturalWidth() + 2 * kTagInset;
  }
  const double scale = natural > width() && natural > 0 ? width() / natural : 1.0;
  p.translate(0, top + symbol.height() + kLineGap);
  p.scale(scale, scale);
  double x = 0;
  for (const ElidedTextLine& tag : tagLines_) {
    const double w = tag.naturalWidth() + 2 * kTagInset;
    QPainterPath box;
    box.addRoundedRect(QRectF(x, 0, w, kTagHeight), kTagRadius, kTagRadius);
    p.fillPath(box, QColor::fromRgba(kTagGround));
    p.setPen(color(KitColorRole::bodyText));
    tag.draw(p, QPointF(x + kTagInset, (kTagHeight - tagTextHeight) / 2), tag.naturalWidth() + 1);
    x += w + kTagGap;
  }
}

// ---- Operate buttons ------------------------------------------------------------

ButtonWidgetOptions futuresPositionOperateButtonOptions(bool loading, std::function<void()> action,
                                                        const QString& labelKey, const QString& tooltipKey) {
  const bool enabled = static_cast<bool>(action);
  KitAction<> tap;
  if (enabled) tap = [run = std::move(action)] { run(); };
  ButtonWidgetOptions o = ButtonWidget::secondary(labelKey, std::move(tap),
                                                  {.tooltip = tooltipKey,
                                                   .height = kOperateHeight,
                                                   .backgroundColor = KitColor::fixed(QColor::fromRgba(kOperateGround)),
                                                   .border = false,
                                                   .padding = QMarginsF(kOperateInset, 0, kOperateInset, 0),
                                                   .isEnabled = enabled,
                                                   .showDisabledOverlay = true,
                                                   .loading = loading,
                                                   .loadingColor = KitColor::fixed(QColor::fromRgba(kLoadingGrey)),
                                                   .loadingSize = kOperateSpinnerSize,
                                                   .textSize = kOperateTextSize});
  o.boxShadows = std::vector<KitBoxShadow>{};  // flat: no bevel edge
  return o;
}

ButtonWidget* buildFuturesPositionOperateButton(bool loading, std::function<void()> action, const QString& labelKey,
                                                const QString& tooltipKey) {
  auto* button =
      new ButtonWidget(futuresPositionOperateButtonOptions(loading, std::move(action), labelKey, tooltipKey));
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ellipsizeLabel(button);
  return button;
}

// ---- FuturesPositionActionCell --------------------------------------------------

FuturesPositionActionCell::FuturesPositionActionCell(FuturesPositionState& state, Value row,
                                                     std::function<void(const Value&)> onPartialClose,
                                                     std::function<void(const Value&)> onCloseAll, QWidget* parent)
    : QWidget(parent),
      state_(state),
      row_(std::move(row)),
      onPartialClose_(std::move(onPartialClose)),
      onCloseAll_(std::move(onCloseAll)) {
  partial_ =
      buildFuturesPositionOperateButton(false, {}, QStringLiteral("partial_close"), QStringLiteral("partial_close"));
  all_ = buildFuturesPositionOperateButton(false, {}, QStringLiteral("close_all_positions"),
                                           QStringLiteral("close_all_positions"));
  // In a layout, so the buttons never size themselves; place() gives both one width.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kButtonGap);
  layout->addStretch(1);
  layout->addWidget(partial_, 0, Qt::AlignVCenter);
  layout->addWidget(all_, 0, Qt::AlignVCenter);
  const auto again = [this](auto&&...) { sync(); };
  state_.closingAllFuturesPositionKeys().changes(again, lifetime_);
  state_.closingPartialFuturesPositionKeys().changes(again, lifetime_);
  sync();
}

FuturesPositionActionCell::~FuturesPositionActionCell() { lifetime_.release(); }

void FuturesPositionActionCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Two buttons sharing the cell: each gets what its label needs and half of
// what is left, so a longer label ("Partial close" beside "Close all") stays
// whole where both fit; when they do not, each gets half.
void FuturesPositionActionCell::place() {
  const int room = std::max(0, width() - kButtonGap);
  const auto needOf = [](ButtonWidget* button) {
    TextWidget* label = button->label();
    return label ? label->sizeHint().width() + 2 * int(std::ceil(kitExtent(kOperateInset))) : 0;
  };
  const int partialNeed = needOf(partial_);
  const int allNeed = needOf(all_);
  int partial = room / 2;
  if (partialNeed + allNeed <= room) partial = partialNeed + (room - partialNeed - allNeed) / 2;
  partial_->setFixedWidth(partial);
  all_->setFixedWidth(room - partial);
}

void FuturesPositionActionCell::setRow(Value row) {
  row_ = std::move(row);
  sync();
}

void FuturesPositionActionCell::sync() {
  const bool partialClosing = state_.isFuturesPositionPartialClosing(row_);
  const bool allClosing = state_.isFuturesPositionAllClosing(row_);
  const bool closing = partialClosing || allClosing;  // as isFuturesPositionClosing tells
  // The buttons read the row when tapped: a newer row under the same close
  // state leaves their look and actions as they are.
  const ShownState now{partialClosing, allClosing, closing};
  if (shown_ == now) {
    place();
    return;
  }
  shown_ = now;
  std::function<void()> partial;
  std::function<void()> all;
  if (!closing) {
    partial = [this] {
      if (onPartialClose_) onPartialClose_(row_);
    };
    all = [this] {
      if (onCloseAll_) onCloseAll_(row_);
    };
  }
  partial_->setOptions(futuresPositionOperateButtonOptions(
      partialClosing, std::move(partial), QStringLiteral("partial_close"),
      partialClosing ? QStringLiteral("closing_label") : QStringLiteral("partial_close")));
  all_->setOptions(futuresPositionOperateButtonOptions(
      allClosing, std::move(all), QStringLiteral("close_all_positions"),
      allClosing ? QStringLiteral("closing_label") : QStringLiteral("close_all_positions")));
  ellipsizeLabel(partial_);
  ellipsizeLabel(all_);
  place();
}

}  // namespace kw
