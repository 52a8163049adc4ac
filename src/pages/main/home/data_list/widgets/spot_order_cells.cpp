/*
 * Draws the one-line text cells of the spot tables and runs the cancel button of an open order. A
 * text cell shapes its pieces when they are set, and both measuring and painting read that shaped
 * copy, so pieces_ and shaped_ must match index for index. The cancel cell turns the controller's
 * canceling state into button options and renews them only when that state flips.
 */
#include "pages/main/home/data_list/widgets/spot_order_cells.h"

#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace kw {

namespace {

constexpr QRgb kCancelGround = kitDarkRgb(KitColorRole::panelBackground);
constexpr QRgb kSpinnerGrey = kitDarkRgb(KitColorRole::secondaryText);

const QFont& cellFont() {
  static const QFont font = kitFont(SpotTextCell::kTextSize, 400);
  return font;
}

// The line's height, measured once: every cell in view is asked for its size
// at every push, and the font is sized in pixels, so no screen changes it.
double cellLineHeight() {
  static const double height = QFontMetricsF(cellFont()).height();
  return height;
}

}  // namespace

// ---- SpotTextCell -----------------------------------------------------------------

SpotTextCell::SpotTextCell(Pieces pieces, QWidget* parent)
    : KitWidget(parent), AppTablePaintedCell(Pixels::keptWhileUnchanged), pieces_(std::move(pieces)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  shapePieces();
}

void SpotTextCell::setPieces(Pieces pieces) {
  if (pieces == pieces_) return;
  pieces_ = std::move(pieces);
  shapePieces();
  updateGeometry();
  update();
}

// The constructor asked for pixels kept while unchanged, so a change of the pieces has to go
// through here, where lookChanged() comes with the new shapes.
void SpotTextCell::shapePieces() {
  lookChanged();
  shaped_.resize(pieces_.size());
  for (size_t i = 0; i < pieces_.size(); ++i) shaped_[i].setText(pieces_[i].text, cellFont());
}

QString SpotTextCell::text() const {
  QString out;
  for (const Piece& piece : pieces_) out += piece.text;
  return out;
}

QSize SpotTextCell::sizeHint() const {
  double wide = 0;
  for (const ElidedTextLine& piece : shaped_) wide += piece.naturalWidth();
  // Rounded up so that the last piece has its full room: natural widths of 30.2 and 12.5 ask for
  // 43 pixels, where 42 would cut the text.
  return {static_cast<int>(std::ceil(wide)), static_cast<int>(std::ceil(cellLineHeight()))};
}

void SpotTextCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCell(p);
}

void SpotTextCell::paintCell(QPainter& p) const {
  if (pieces_.empty()) return;
  const double top = (height() - cellLineHeight()) / 2;
  double x = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    // In a cell 100 wide, pieces of 60 and 50 are drawn at 0 with room 100 and at 60 with room 40;
    // the second is cut and ends the line.
    const double room = width() - x;
    if (room <= 0) break;
    p.setPen(color(pieces_[i].color));
    // A piece wider than the rest of the line ends it, cut.
    shaped_[i].draw(p, QPointF(x, top), room);
    const double wide = shaped_[i].naturalWidth();
    if (wide > room) break;
    x += wide;
  }
}

// ---- SpotOpenOrderCancelCell ------------------------------------------------------

SpotOpenOrderCancelCell::SpotOpenOrderCancelCell(HomeDataListController& controller, Value row,
                                                 std::function<void(const Value&)> onCancel, QWidget* parent)
    : QWidget(parent), controller_(controller), row_(std::move(row)), onCancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("spot_open_order_cancel"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  button_ = new ButtonWidget(ButtonWidgetOptions{});
  layout->addWidget(button_, 0, Qt::AlignRight | Qt::AlignVCenter);
  controller_.cancelingSpotOrderKeys().changes([this](const auto&) { sync(); }, lifetime_);
  shownCanceling_ = !isCanceling();  // forces the first look
  sync();
}

// Ends the subscription before any member goes, so a change of the canceling set cannot reach
// sync() on a cell half destroyed.
SpotOpenOrderCancelCell::~SpotOpenOrderCancelCell() { lifetime_.release(); }

void SpotOpenOrderCancelCell::setRow(Value row) {
  row_ = std::move(row);
  sync();
}

bool SpotOpenOrderCancelCell::isCanceling() const { return controller_.isSpotOrderCanceling(row_); }

void SpotOpenOrderCancelCell::sync() {
  const bool canceling = isCanceling();
  // A new row with the same state needs no new options, because the tap reads row_ when it runs
  // and not when the options were made.
  if (canceling == shownCanceling_) return;
  shownCanceling_ = canceling;
  KitAction<> onTap;
  if (!canceling) {
    onTap = [this] {
      // Asked again at the tap: a cancel may have started since the look.
      if (isCanceling() || !onCancel_) return;
      onCancel_(row_);
    };
  }
  button_->setOptions(ButtonWidget::secondary(
      QStringLiteral("cancel_order"), std::move(onTap),
      {.tooltip = canceling ? QStringLiteral("canceling_label") : QStringLiteral("cancel_order"),
       .height = kButtonHeight,
       .backgroundColor = KitColor::fixed(QColor::fromRgba(kCancelGround)),
       .padding = QMarginsF(8, 0, 8, 0),
       .loading = canceling,
       .loadingColor = KitColor::fixed(QColor::fromRgba(kSpinnerGrey)),
       .loadingSize = 10,
       .textSize = kTextSize}));
}

}  // namespace kw
