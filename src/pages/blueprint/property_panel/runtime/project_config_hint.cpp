#include "pages/blueprint/property_panel/runtime/project_config_hint.h"

#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kPadding = 8;
constexpr double kRadius = 4;

TextWidgetOptions messageOptions(const QString& message, bool literal) {
  return {.text = message, .literal = literal, .color = KitColorRole::secondaryText, .size = 11};
}

}  // namespace

ProjectConfigHint::ProjectConfigHint(const QString& message, bool literal, QWidget* parent) : PropertyPanelBlock(parent) {
  setObjectName(QStringLiteral("project_config_hint"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  text_ = new TextWidget(messageOptions(message, literal), this);
  column->addWidget(text_);
}

ProjectConfigHint::~ProjectConfigHint() = default;

void ProjectConfigHint::setMessage(const QString& message, bool literal) {
  text_->setOptions(messageOptions(message, literal));
}

void ProjectConfigHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ground = color(KitColorRole::accent);
  ground.setAlphaF(0.08);
  QColor border = color(KitColorRole::accent);
  border.setAlphaF(0.35);
  p.setPen(QPen(border, 1));
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace kw
