#include "pages/blueprint/property_panel/blocks/property_connection_tile.h"

#include "blueprint_core/models/blueprint_enums.h"
#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {

QString connectionEndpointsText(const BlueprintConnection& connection, const ConnectionNodeTitle& titleOf) {
  return titleOf(connection.fromNodeId) + QLatin1Char('.') + connection.fromPortKey + QStringLiteral(" -> ") +
         titleOf(connection.toNodeId) + QLatin1Char('.') + connection.toPortKey;
}

namespace detail {

namespace {
constexpr double kRadius = 6;
constexpr double kSelectedFillAlpha = 0.16;
}  // namespace

ConnectionTile::ConnectionTile(Actions actions, QWidget* parent)
    : PropertyPanelBlock(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("property_connection_tile"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 8, 8);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(4);
  direction_ = new TextWidget({.literal = true, .size = 12, .weight = QFont::Medium}, this);
  endpoints_ = new TextWidget({.literal = true, .color = KitColorRole::bodyText, .size = 12}, this);
  texts->addWidget(direction_);
  texts->addWidget(endpoints_);
  row->addLayout(texts, 1);
  delete_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                              .onTap = [this] { actions_.onDelete(connectionId_); },
                              .icon = IconWidget::svg(QStringLiteral("assets/svg/remove.svg"), {.size = 16}),
                              .iconColor = KitColor::fixed(QColor::fromRgba(kDeleteColor)),
                              .iconHoverColor = KitColor::fixed(QColor::fromRgba(kDeleteColor)),
                              .width = 24,
                              .height = 24},
                             this);
  delete_->setObjectName(QStringLiteral("property_connection_delete"));
  row->addWidget(delete_, 0, Qt::AlignVCenter);
}

ConnectionTile::~ConnectionTile() = default;

void ConnectionTile::showConnection(const BlueprintConnection& connection, const QString& currentNodeId, bool selected,
                                    const ConnectionNodeTitle& titleOf) {
  connectionId_ = connection.id;
  output_ = connection.fromNodeId == currentNodeId;
  if (selected_ != selected) {
    selected_ = selected;
    update();
  }
  TextWidgetOptions direction = direction_->options();
  direction.text = kw::tr(output_ ? QStringLiteral("output_label") : QStringLiteral("input_label")) +
                   QStringLiteral(" · ") + label(connection.flowKind);
  direction.color = output_ ? KitColor::fixed(QColor::fromRgba(kOutputColor)) : KitColor(KitColorRole::secondaryText);
  direction_->setOptions(std::move(direction));
  TextWidgetOptions endpoints = endpoints_->options();
  endpoints.text = connectionEndpointsText(connection, titleOf);
  endpoints_->setOptions(std::move(endpoints));
}

void ConnectionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const KitColor accent = KitColorRole::accent;
  p.setPen(QPen(color(selected_ ? accent : KitColor(KitColorRole::inputFill)), 1));
  p.setBrush(color(selected_ ? accent.withOpacity(kSelectedFillAlpha) : KitColor(KitColorRole::panelBackground)));
  p.drawRoundedRect(box, kRadius, kRadius);
}

void ConnectionTile::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ConnectionTile::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) {
    const KitAction<QString> onTap = actions_.onTap;  // the rebuild it starts may hand new actions
    onTap(connectionId_);
  }
}

}  // namespace detail
}  // namespace kw
