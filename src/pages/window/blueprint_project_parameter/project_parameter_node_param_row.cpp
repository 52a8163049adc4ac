#include "pages/window/blueprint_project_parameter/project_parameter_node_param_row.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_group.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 7;
constexpr int kGap = 10;

}  // namespace

TextWidgetOptions projectParameterLineText(double size, KitColorRole color, int weight, TextAlign align) {
  return {.literal = true,
          .color = color,
          .size = size,
          .weight = weight,
          .maxLines = 1,
          .softWrap = false,
          .overflow = TextOverflow::ellipsis,
          .textAlign = align};
}

ProjectParameterNodeParamRow::ProjectParameterNodeParamRow(BlueprintProjectParameterOption option, KitAction<> onTap,
                                                           QWidget* parent)
    : KitWidget(parent), option_(std::move(option)), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("projectParameterRow"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPaddingX + kBoxSize + kGap, kPaddingY, kPaddingX, kPaddingY);
  row->setSpacing(kGap);

  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  label_ = new TextWidget(projectParameterLineText(11, KitColorRole::strongText), this);
  names->addWidget(label_);
  key_ = new TextWidget(projectParameterLineText(10, KitColorRole::secondaryText), this);
  names->addWidget(key_);
  row->addLayout(names, 1);

  auto* facts = new QVBoxLayout();
  facts->setSpacing(2);
  type_ =
      new TextWidget(projectParameterLineText(10, KitColorRole::secondaryText, QFont::Normal, TextAlign::right), this);
  facts->addWidget(type_, 0, Qt::AlignRight);
  preview_ =
      new TextWidget(projectParameterLineText(10, KitColorRole::secondaryText, QFont::Normal, TextAlign::right), this);
  preview_->setMaximumWidth(kPreviewMaxWidth);
  facts->addWidget(preview_, 0, Qt::AlignRight);
  row->addLayout(facts);
  sync();
}

void ProjectParameterNodeParamRow::setOption(BlueprintProjectParameterOption option) {
  option_ = std::move(option);
  sync();
  update();
}

void ProjectParameterNodeParamRow::sync() {
  TextWidgetOptions label = projectParameterLineText(11, KitColorRole::strongText, option_.exposed ? 600 : 500);
  label.text = option_.label;
  label_->setOptions(std::move(label));
  key_->setSourceText(option_.param.key);
  type_->setSourceText(projectParameterTypeWord(option_.param.type));
  const QString preview = formatProjectParameterPreviewText(option_.param, option_.value);
  preview_->setSourceText(preview);
  preview_->setVisible(!preview.isEmpty());
}

QRect ProjectParameterNodeParamRow::boxRect() const {
  return {kPaddingX, (height() - kBoxSize) / 2, kBoxSize, kBoxSize};
}

void ProjectParameterNodeParamRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor accent = QColor::fromRgba(kAccent);
  QColor ground = accent;
  ground.setAlphaF(0.12);
  painter.setPen(QPen(option_.exposed ? accent : color(KitColorRole::raised), 1));
  painter.setBrush(option_.exposed ? ground : color(KitColorRole::panelBackground));
  painter.drawRoundedRect(frame, kRadius, kRadius);

  const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (option_.exposed) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
    painter.setPen(QPen(color(KitColorRole::strongText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    painter.setPen(QPen(color(KitColorRole::secondaryText), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 3, 3);
  }
}

void ProjectParameterNodeParamRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ProjectParameterNodeParamRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  // The tap may rebuild the card that holds this row: nothing runs after it.
  if (tapped) {
    const KitAction<> tap = onTap_;
    tap();
  }
}

}  // namespace kw
