#include "pages/window/blueprint_project_parameter/project_parameter_node_card.h"

#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_param_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kBadgePaddingX = 6;
constexpr int kBadgePaddingY = 2;

}  // namespace

ProjectParameterPickerInfoLine::ProjectParameterPickerInfoLine(IconGlyph icon, const QString& text, QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  icon_ = IconWidget::glyph(icon, 12, KitColorRole::secondaryText, this);
  row->addWidget(icon_);
  text_ = new TextWidget(projectParameterLineText(10, KitColorRole::secondaryText), this);
  text_->setSourceText(text);
  row->addWidget(text_, 1);
}

ProjectParameterNodeCard::ProjectParameterNodeCard(ProjectParameterNodeGroup group,
                                                   KitAction<const BlueprintProjectParameterOption&> onToggle,
                                                   QWidget* parent)
    : KitWidget(parent), group_(std::move(group)), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("projectParameterNodeCard"));
  setFixedHeight(kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(6);

  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  header->addWidget(IconWidget::glyph(IconGlyph::accountTree(), 14, KitColorRole::secondaryText, this));
  name_ = new TextWidget(projectParameterLineText(12, KitColorRole::strongText, 600), this);
  header->addWidget(name_, 1);
  badge_ = new TextWidget(projectParameterLineText(10, KitColorRole::secondaryText), this);
  // The badge's ground reaches past the text; the spacings keep it inside.
  header->addSpacing(kBadgePaddingX);
  header->addWidget(badge_);
  header->addSpacing(kBadgePaddingX);
  column->addLayout(header);

  schemaLine_ = new ProjectParameterPickerInfoLine(IconGlyph::extension(), group_.nodeSchemaId, this);
  column->addWidget(schemaLine_);
  idLine_ = new ProjectParameterPickerInfoLine(IconGlyph::tag(), group_.nodeId, this);
  column->addWidget(idLine_);
  divider_ = new QWidget(this);
  divider_->setFixedHeight(1);
  column->addWidget(divider_);

  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setObjectName(QStringLiteral("projectParameterRows"));
  // A tap on a row leaves the keyboard where it is.
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kRowGap);
  for (size_t i = 0; i < group_.options.size(); ++i) {
    auto* row = new ProjectParameterNodeParamRow(
        group_.options[i],
        [this, i] {
          // A copy: the toggle reads the options again into this card.
          const BlueprintProjectParameterOption option = group_.options[i];
          onToggle_(option);
        },
        list);
    rows->addWidget(row);
    rows_.push_back(row);
  }
  rows->addStretch(1);
  scroll_->setWidget(list);
  column->addWidget(scroll_, 1);
  syncHeader();
}

bool ProjectParameterNodeCard::showsSameParameters(const ProjectParameterNodeGroup& group) const {
  if (group.nodeId != group_.nodeId || group.options.size() != group_.options.size()) return false;
  for (size_t i = 0; i < group.options.size(); ++i) {
    if (group.options[i].id() != group_.options[i].id()) return false;
  }
  return true;
}

void ProjectParameterNodeCard::updateGroup(ProjectParameterNodeGroup group) {
  group_ = std::move(group);
  for (size_t i = 0; i < rows_.size() && i < group_.options.size(); ++i) rows_[i]->setOption(group_.options[i]);
  syncHeader();
}

void ProjectParameterNodeCard::syncHeader() {
  name_->setSourceText(group_.nodeName);
  schemaLine_->text()->setSourceText(group_.nodeSchemaId);
  badge_->setSourceText(QStringLiteral("%1/%2").arg(group_.selectedCount()).arg(group_.options.size()));
}

void ProjectParameterNodeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color(KitColorRole::frameBorder), 1));
  painter.setBrush(color(KitColorRole::pageBackground));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color(KitColorRole::frameBorder));
  const QRectF badge =
      QRectF(badge_->geometry()).adjusted(-kBadgePaddingX, -kBadgePaddingY, kBadgePaddingX, kBadgePaddingY);
  painter.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
  painter.fillRect(divider_->geometry(), color(KitColorRole::raised));
}

}  // namespace kw
