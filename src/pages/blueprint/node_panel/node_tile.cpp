#include "pages/blueprint/node_panel/node_tile.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gestures.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kPaddingY = 8;
constexpr int kTitleGap = 3;
constexpr int kButtonGap = 8;
constexpr double kButtonHeight = 22;

constexpr int kDragWidth = 200;
constexpr int kDragHeight = 36;
constexpr int kDragShadow = 6;  // room right of and below the box
constexpr int kDragPadding = 12;
constexpr double kDragRadius = 6;
constexpr double kDragTextSize = 12;

}  // namespace

std::unique_ptr<QMimeData> buildNodeSchemaMimeData(const BlueprintNodeSchema& schema) {
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromLatin1(kBlueprintNodeSchemaMimeType), schema.id.toUtf8());
  return data;
}

QPixmap renderNodeDragImage(const QString& title, qreal pixelRatio) {
  const qreal ratio = pixelRatio > 0 ? pixelRatio : 1;
  QPixmap picture(QSize(kDragWidth + kDragShadow, kDragHeight + kDragShadow) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A soft shadow falling down and to the right, so the box's corner can
  // be the picture's and sit at the pointer.
  const QRectF box(0, 0, kDragWidth, kDragHeight);
  for (int ring = kDragShadow; ring > 0; --ring) {
    p.setBrush(kitColorWithAlpha(kitDarkRgb(KitColorRole::shadow), 12 * (kDragShadow - ring + 1)));
    p.drawRoundedRect(box.adjusted(ring / 2.0, 2, ring, ring), kDragRadius + ring, kDragRadius + ring);
  }
  p.setBrush(KitColor(KitColorRole::raised).resolve());
  p.setPen(QPen(KitColor(KitColorRole::accent).resolve(), 1));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kDragRadius, kDragRadius);

  const QFont font = kitFont(kDragTextSize, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QRectF textBox = box.adjusted(kDragPadding, 0, -kDragPadding, 0);
  const QString text = kw::tr(QStringLiteral("drag_to_add_node"), {{QStringLiteral("name"), title}});
  p.setFont(font);
  p.setPen(KitColor(KitColorRole::strongText).resolve());
  // Plain text: a title from a document is never markup.
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             metrics.elidedText(text, Qt::ElideRight, textBox.width()));
  return picture;
}

NodeTile::NodeTile(BlueprintNodeSchemaPtr schema, NodeAddCallback onAdd, QWidget* parent)
    : KitWidget(parent), schema_(std::move(schema)), onAdd_(std::move(onAdd)) {
  setObjectName(QStringLiteral("node_tile_") + schema_->id);
  setHeightForWidth(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  title_ = new TextWidget({.text = schema_->title,
                           .literal = true,
                           .color = KitColorRole::strongText,
                           .size = 11,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  description_ = new TextWidget({.text = schema_->description,
                                 .literal = true,
                                 .color = KitColorRole::secondaryText,
                                 .size = 10,
                                 .maxLines = 2,
                                 .overflow = TextOverflow::ellipsis},
                                this);
  add_ = new ButtonWidget(ButtonWidget::secondary(
                              QStringLiteral("add"),
                              [this] {
                                const NodeAddCallback add = onAdd_;
                                const BlueprintNodeSchemaPtr schema = schema_;
                                if (add) add(*schema);
                              },
                              {.height = kButtonHeight, .textSize = 10}),
                          this);
  add_->setObjectName(QStringLiteral("node_tile_add"));
}

double NodeTile::textWidth(int width) const {
  return std::max(0, width - add_->sizeHint().width() - kButtonGap);
}

int NodeTile::resizeGetHeight(int width) const {
  const int textWidth = static_cast<int>(this->textWidth(width));
  const int text = title_->resizeGetHeight(textWidth) + kTitleGap + description_->resizeGetHeight(textWidth);
  return 2 * kPaddingY + std::max(text, static_cast<int>(kButtonHeight));
}

QSize NodeTile::sizeHint() const {
  const int width = 200;
  return {width, resizeGetHeight(width)};
}

void NodeTile::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeParts();
}

void NodeTile::placeParts() {
  const int textWidth = static_cast<int>(this->textWidth(width()));
  const int titleHeight = title_->resizeGetHeight(textWidth);
  title_->setGeometry(0, kPaddingY, textWidth, titleHeight);
  description_->setGeometry(0, kPaddingY + titleHeight + kTitleGap, textWidth,
                            description_->resizeGetHeight(textWidth));
  const QSize button = add_->sizeHint();
  add_->setGeometry(width() - button.width(), (height() - button.height()) / 2, button.width(), button.height());
}

void NodeTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRectF(0, height() - 1, width(), 1), color(KitColor(KitColorRole::raised).withOpacity(0.5)));
}

void NodeTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  KitWidget::mousePressEvent(event);
}

void NodeTile::mouseReleaseEvent(QMouseEvent* event) {
  pressedAt_.reset();
  KitWidget::mouseReleaseEvent(event);
}

void NodeTile::mouseMoveEvent(QMouseEvent* event) {
  if (pressedAt_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
    pressedAt_.reset();
    startDrag();
    return;
  }
  KitWidget::mouseMoveEvent(event);
}

void NodeTile::startDrag() {
  QPointer<NodeTile> self = this;
  // One effect for the length of the drag only, removed when it ends.
  auto* dim = new QGraphicsOpacityEffect(this);
  dim->setOpacity(kDraggingOpacity);
  setGraphicsEffect(dim);
  dragging_ = true;
  auto* drag = new QDrag(this);
  drag->setMimeData(buildNodeSchemaMimeData(*schema_).release());
  drag->setPixmap(renderNodeDragImage(schema_->title, devicePixelRatioF()));
  drag->setHotSpot(QPoint(0, 0));
  drag->exec(Qt::CopyAction);
  // The list may have been rebuilt while the drag ran.
  if (!self) return;
  dragging_ = false;
  setGraphicsEffect(nullptr);
}

NodeCategorySection::NodeCategorySection(BlueprintNodeCategory category, NodeAddCallback onAdd, QWidget* parent)
    : QWidget(parent), category_(category), onAdd_(std::move(onAdd)) {
  setObjectName(QStringLiteral("node_section_") + name(category));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, kSpaceAfter);
  column_->setSpacing(0);
}

void NodeCategorySection::showSchemas(const BlueprintNodeSchemaList& schemas) {
  std::vector<NodeTile*> shown;
  shown.reserve(schemas.size());
  for (const BlueprintNodeSchemaPtr& schema : schemas) {
    if (!schema) continue;
    NodeTile*& tile = tilesById_[schema->id];
    if (tile && tile->schemaPtr() != schema) {
      // Later: the tile may be the one whose drag or button runs now.
      tile->hide();
      tile->deleteLater();
      tile = nullptr;
    }
    if (!tile) tile = new NodeTile(schema, onAdd_, this);
    placeInLayoutAt(*column_, static_cast<int>(shown.size()), tile);
    shown.push_back(tile);
  }
  for (const auto& [id, tile] : tilesById_) {
    if (tile) tile->setVisible(std::find(shown.begin(), shown.end(), tile) != shown.end());
  }
  shown_ = std::move(shown);
}

void placeInLayoutAt(QBoxLayout& layout, int index, QWidget* widget) {
  if (layout.indexOf(widget) == index) return;
  layout.removeWidget(widget);
  layout.insertWidget(index, widget);
}

}  // namespace kw
