#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

// The hint over the chart while a blueprint hovers it: an accent tint and
// frame with a dark tile in the centre that shows the blueprint icon. It
// lets every pointer event through.
class BlueprintTradeMountDropTarget::Highlight : public QWidget {
 public:
  static constexpr int kTile = 42;
  static constexpr double kIcon = 20;

  explicit Highlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = IconWidget::svg(QStringLiteral("assets/svg/blueprint.svg"), {.size = kIcon, .color = KitColorRole::accent},
                            this);
    hide();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize box = icon_->sizeHint();
    icon_->setGeometry(QRect(rect().center() - QPoint(box.width() / 2, box.height() / 2), box));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = KitColor(KitColorRole::accent).resolve();
    QColor fill = accent;
    fill.setAlphaF(0.08);
    p.fillRect(rect(), fill);
    QColor frame = accent;
    frame.setAlphaF(0.75);
    p.setPen(QPen(frame, 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QRectF tile(QPointF(width() / 2.0 - kTile / 2.0, height() / 2.0 - kTile / 2.0), QSizeF(kTile, kTile));
    // A soft shadow: rings that fade outwards, a little below the tile.
    QColor shade = KitColor(KitColorRole::shadow).resolve();
    p.setPen(Qt::NoPen);
    for (int ring = 6; ring >= 1; --ring) {
      shade.setAlphaF(0.05);
      p.setBrush(shade);
      p.drawRoundedRect(tile.translated(0, 3).adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
    }
    p.setBrush(KitColor(KitColorRole::panelBackground).resolve());
    p.setPen(QPen(accent, 1));
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  IconWidget* icon_ = nullptr;
};

BlueprintTradeMountDropTarget::BlueprintTradeMountDropTarget(QString symbol, QString marketType, QString interval,
                                                             QString chartWindowKey, QWidget* child, QWidget* parent)
    : KitWidget(parent),
      target_{.chartWindowKey = std::move(chartWindowKey),
              .interval = std::move(interval),
              .marketType = normalizeMountMarketType(marketType),
              .symbol = normalizeMountSymbol(symbol)} {
  setAcceptDrops(true);
  child_ = child ? child : new QWidget;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child_);
  highlight_ = new Highlight(this);
}

bool BlueprintTradeMountDropTarget::isHighlighted() const { return !highlight_->isHidden(); }

void BlueprintTradeMountDropTarget::setHighlighted(bool on) {
  if (on) {
    highlight_->setGeometry(rect());
    highlight_->raise();
  }
  highlight_->setVisible(on);
}

void BlueprintTradeMountDropTarget::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  highlight_->setGeometry(rect());
}

namespace {

// Takes a drag that carries a blueprint, as a copy; refuses any other.
bool takeBlueprintDrag(QDragMoveEvent* event) {
  if (!BlueprintTradeMountDragPayload::fromMimeData(event->mimeData())) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

void BlueprintTradeMountDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (takeBlueprintDrag(event)) setHighlighted(true);
}

void BlueprintTradeMountDropTarget::dragMoveEvent(QDragMoveEvent* event) { takeBlueprintDrag(event); }

void BlueprintTradeMountDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setHighlighted(false);
  event->accept();
}

void BlueprintTradeMountDropTarget::dropEvent(QDropEvent* event) {
  setHighlighted(false);
  const std::optional<BlueprintTradeMountDragPayload> payload =
      BlueprintTradeMountDragPayload::fromMimeData(event->mimeData());
  if (!payload) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  spawn(mount(this, payload->blueprintId));
}

QCoro::Task<void> BlueprintTradeMountDropTarget::mount(QPointer<BlueprintTradeMountDropTarget> self,
                                                       QString blueprintId) {
  if (!self) co_return;
  auto* editor = tryFind<BlueprintController>();
  if (editor == nullptr) co_return;
  const BlueprintMountTarget target = self->target_;
  // A chart without a symbol has nothing to mount on.
  if (target.symbol.isEmpty()) co_return;
  // An unknown blueprint goes on: its compile reports it missing.
  if (const BlueprintDocumentPtr document = editor->blueprintById(blueprintId);
      document && !blueprintSupportsMountMarket(*document, target.marketType)) {
    auto shown =
        BlueprintTradeMountDialog::showUnsupportedMarketWarning(self.data(), *editor, *document, target.marketType);
    co_await shown;
    co_return;
  }
  BlueprintMountTargetResolver preset = [target] { return std::optional<BlueprintMountTarget>(target); };
  auto request =
      requestBlueprintTradeMount(self.data(), editor, std::move(blueprintId), std::move(preset), self->opener_);
  co_await request;
}

}  // namespace kw
