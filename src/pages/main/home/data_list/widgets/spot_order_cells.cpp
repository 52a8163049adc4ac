#include "pages/main/home/data_list/widgets/spot_order_cells.h"

#include "foundation/async.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace kw {

namespace {

constexpr QRgb kCancelGround = 0xFF222222;
constexpr QRgb kSpinnerGrey = 0xFF808080;

const QFont& cellFont() {
  static const QFont font = kitFont(SpotTextCell::kTextSize, 400);
  return font;
}

}  // namespace

// ---- SpotTextCell -----------------------------------------------------------------

SpotTextCell::SpotTextCell(Pieces pieces, QWidget* parent) : KitWidget(parent), pieces_(std::move(pieces)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpotTextCell::setPieces(Pieces pieces) {
  if (pieces == pieces_) return;
  pieces_ = std::move(pieces);
  updateGeometry();
  update();
}

QString SpotTextCell::text() const {
  QString out;
  for (const Piece& piece : pieces_) out += piece.text;
  return out;
}

QSize SpotTextCell::sizeHint() const {
  const QFontMetricsF metrics(cellFont());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))), static_cast<int>(std::ceil(metrics.height()))};
}

void SpotTextCell::paintEvent(QPaintEvent*) {
  if (pieces_.empty()) return;
  QPainter p(this);
  const QFont& font = cellFont();
  const QFontMetricsF metrics(font);
  p.setFont(font);
  const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  double x = 0;
  for (const Piece& piece : pieces_) {
    const double room = width() - x;
    if (room <= 0) break;
    const double wide = metrics.horizontalAdvance(piece.text);
    p.setPen(color(piece.color));
    if (wide > room) {
      // The rest of the line does not fit: this piece ends it, cut.
      p.drawText(QPointF(x, baseline), metrics.elidedText(piece.text, Qt::ElideRight, room));
      break;
    }
    p.drawText(QPointF(x, baseline), piece.text);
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

SpotOpenOrderCancelCell::~SpotOpenOrderCancelCell() { lifetime_.release(); }

void SpotOpenOrderCancelCell::setRow(Value row) {
  row_ = std::move(row);
  sync();
}

bool SpotOpenOrderCancelCell::isCanceling() const { return controller_.isSpotOrderCanceling(row_); }

void SpotOpenOrderCancelCell::sync() {
  const bool canceling = isCanceling();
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
