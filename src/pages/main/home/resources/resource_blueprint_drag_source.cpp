#include "pages/main/home/resources/resource_blueprint_drag_source.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kw {

namespace {

constexpr int kShadow = 6;  // room around the card for its shadow
constexpr double kDraggingOpacity = 0.35;

class DragSourceFilter : public QObject {
 public:
  DragSourceFilter(QWidget* row, BlueprintTradeMountDragPayload payload, QString displayName)
      : QObject(row), row_(row), payload_(std::move(payload)), displayName_(std::move(displayName)) {
    row->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != row_) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) pressedAt_ = press->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      pressedAt_.reset();
    } else if (event->type() == QEvent::MouseMove && pressedAt_) {
      const auto* move = static_cast<QMouseEvent*>(event);
      if ((move->buttons() & Qt::LeftButton) &&
          (move->position().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedAt_.reset();
        startDrag();
        return true;
      }
    }
    return false;
  }

 private:
  void startDrag() {
    QPointer<QWidget> row = row_;
    BlueprintDragCard card(displayName_);
    card.resize(card.sizeHint());
    const qreal ratio = row->devicePixelRatioF();
    QPixmap picture(card.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    card.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);

    auto* dim = new QGraphicsOpacityEffect(row);
    dim->setOpacity(kDraggingOpacity);
    row->setGraphicsEffect(dim);
    auto* drag = new QDrag(row);
    drag->setMimeData(payload_.toMimeData().release());
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(kShadow, kShadow));  // the card's corner at the pointer
    drag->exec(Qt::CopyAction);
    // The tree may have been rebuilt while the drag ran.
    if (row) row->setGraphicsEffect(nullptr);
  }

  QWidget* row_;
  BlueprintTradeMountDragPayload payload_;
  QString displayName_;
  std::optional<QPoint> pressedAt_;
};

}  // namespace

BlueprintDragCard::BlueprintDragCard(const QString& displayName, QWidget* parent) : KitWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth + 2 * kShadow, kHeight + 2 * kShadow);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kShadow + 12, kShadow, kShadow + 12, kShadow);
  row->setSpacing(8);
  row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/blueprint.svg"), {.size = 13}, this));
  row->addWidget(new TextWidget({.text = kw::tr(QStringLiteral("drag_blueprint_to_chart_mount"),
                                                        {{QStringLiteral("name"), displayName}}),
                                 .literal = true,
                                 .color = KitColorRole::strongText,
                                 .size = 12,
                                 .weight = QFont::DemiBold,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .overflow = TextOverflow::ellipsis},
                                this),
                 1, Qt::AlignVCenter);
}

void BlueprintDragCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(kShadow, kShadow, kWidth, kHeight);
  // A soft shadow: rings of fading black under the card.
  for (int i = kShadow; i > 0; --i) {
    QColor shade = KitColor(KitColorRole::shadow).resolve();
    shade.setAlpha(10 * (kShadow - i + 1));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 6 + i, 6 + i);
  }
  p.setBrush(KitColor(KitColorRole::panelBackground).resolve());
  p.setPen(QPen(KitColor(KitColorRole::accent).resolve(), 1));
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

QWidget* makeBlueprintDragSource(QWidget* row, BlueprintTradeMountDragPayload payload, QString displayName) {
  new DragSourceFilter(row, std::move(payload), std::move(displayName));
  row->setCursor(Qt::ArrowCursor);
  return row;
}

}  // namespace kw
