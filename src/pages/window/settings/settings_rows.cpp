#include "pages/window/settings/settings_rows.h"

#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr double kLabelSize = 13;
constexpr double kDescriptionSize = 11;
constexpr int kRowMinHeight = 40;
const KitColor kPanelFill = KitColor::fixed(QColor::fromRgba(kSettingsRowFill));
const KitColor kNoColorStroke = KitColor::fixed(QColor::fromRgba(kSettingsNoColorStroke));

// The rounded box behind a section's rows.
class SectionPanel : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(kPanelFill));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

// A row: the texts at the left, the control at the right.
QHBoxLayout* addRow(QVBoxLayout* column, const QString& labelKey, const QString& descriptionKey) {
  auto* row = new QWidget;
  row->setObjectName(labelKey + QStringLiteral("_row"));
  row->setMinimumHeight(kRowMinHeight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 6, 12, 6);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(
      new TextWidget({.text = labelKey, .color = KitColorRole::bodyText, .size = kLabelSize, .maxLines = 1}));
  if (!descriptionKey.isEmpty()) {
    texts->addWidget(new TextWidget({.text = descriptionKey,
                                     .color = KitColorRole::secondaryText,
                                     .size = kDescriptionSize,
                                     .maxLines = 1,
                                     .softWrap = false,
                                     .overflow = TextOverflow::ellipsis}));
  }
  line->addLayout(texts, 1);
  line->setAlignment(texts, Qt::AlignVCenter);
  column->addWidget(row);
  return line;
}

}  // namespace

SettingsColorSwatch::SettingsColorSwatch(QColor color, QWidget* parent) : KitWidget(parent), color_(color) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
}

void SettingsColorSwatch::setColor(QColor color) {
  if (assign(color_, color)) update();
}

void SettingsColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(color(KitColorRole::track), 1));
  if (showsNoColorSign()) {
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QPen(color(kNoColorStroke), 1.5));
    painter.drawLine(box.bottomLeft() + QPointF(2, -2), box.topRight() + QPointF(-2, 2));
    return;
  }
  painter.setBrush(color_);
  painter.drawRoundedRect(box, 4, 4);
}

namespace settings_rows {

void buildSectionTitle(QVBoxLayout* column, const QString& titleKey) {
  column->addWidget(new TextWidget({.text = titleKey, .color = KitColorRole::bodyText, .size = 14, .weight = 600}));
}

QVBoxLayout* buildPanel(QVBoxLayout* column, const QString& titleKey) {
  if (column->count() > 0) column->addSpacing(10);
  buildSectionTitle(column, titleKey);
  auto* panel = new SectionPanel;
  panel->setObjectName(titleKey);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  column->addWidget(panel);
  return rows;
}

SelectWidget* buildEnumDropdownRow(QVBoxLayout* column, const QString& labelKey, std::vector<AppDropdownItem> items,
                                   double menuWidth, std::function<void(const Value&)> onChanged,
                                   std::function<QString(const QString&)> display) {
  QHBoxLayout* line = addRow(column, labelKey, {});
  auto* select = new SelectWidget({.items = std::move(items),
                                   .onChanged = std::move(onChanged),
                                   .width = menuWidth,
                                   .menuWidth = menuWidth,
                                   .displayBuilder = [display = std::move(display)](const Value& value) -> QString {
                                     return display(value.isString() ? value.stringRef() : QString());
                                   }});
  select->setObjectName(labelKey);
  line->addWidget(select, 0, Qt::AlignVCenter);
  return select;
}

AppToggleSwitch* buildSwitchRow(QVBoxLayout* column, const QString& descriptionKey, const QString& labelKey,
                                std::function<void(bool)> onChanged, bool value) {
  QHBoxLayout* line = addRow(column, labelKey, descriptionKey);
  auto* toggle = new AppToggleSwitch(
      {.value = value, .onChanged = std::move(onChanged), .alignment = Qt::AlignRight | Qt::AlignVCenter});
  toggle->setObjectName(labelKey);
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  return toggle;
}

ColorPickerDropdown* buildColorRow(QVBoxLayout* column, const QString& descriptionKey, const QString& labelKey,
                                   std::function<void(QColor)> onChanged, std::function<void(QColor)> onPicking,
                                   QColor color) {
  QHBoxLayout* line = addRow(column, labelKey, descriptionKey);
  auto* picker = new ColorPickerDropdown({.color = color,
                                          .onChanged = std::move(onChanged),
                                          .onColorChanged = std::move(onPicking),
                                          .child = new SettingsColorSwatch(color)});
  picker->setObjectName(labelKey);
  line->addWidget(picker, 0, Qt::AlignVCenter);
  return picker;
}

void setValue(SelectWidget* select, const Value& value) {
  if (select->options().value == value) return;
  SelectWidgetOptions options = select->options();
  options.value = value;
  select->setOptions(std::move(options));
}

void setValue(AppToggleSwitch* toggle, bool value) {
  if (toggle->options().value == value) return;
  AppToggleSwitchOptions options = toggle->options();
  options.value = value;
  toggle->setOptions(std::move(options));
}

void setValue(ColorPickerDropdown* picker, QColor color) {
  if (auto* swatch = qobject_cast<SettingsColorSwatch*>(picker->trigger())) swatch->setColor(color);
  if (picker->options().color == color) return;
  ColorPickerDropdownOptions options = picker->options();
  options.color = color;
  picker->setOptions(std::move(options));
}

void setEnabled(QWidget* control, bool enabled, double opacity) {
  if (control->isEnabled() == enabled) return;
  control->setEnabled(enabled);
  if (enabled) {
    control->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(control);
  effect->setOpacity(opacity);
  control->setGraphicsEffect(effect);
}

}  // namespace settings_rows
}  // namespace kw
