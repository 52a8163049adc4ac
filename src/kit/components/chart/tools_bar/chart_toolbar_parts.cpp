#include "kit/components/chart/tools_bar/chart_toolbar_parts.h"

#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kw::chart_toolbar_parts {
namespace {

class SeparatorBar : public QWidget {
 public:
  SeparatorBar() { setFixedSize(24, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(12, 0, 1.5, 20), KitColor(KitColorRole::raised).resolve());
  }
};

QHBoxLayout* row(QWidget* owner, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

QWidget* menuRow(const QString& iconAsset, int gapWidth, const QString& text) {
  auto* box = new QWidget;
  QHBoxLayout* layout = row(box, gapWidth);
  layout->addWidget(IconWidget::svg(iconAsset, {.size = 16}));
  layout->addWidget(new TextWidget(text, KitColorRole::bodyText, 12), 1);
  return box;
}

QWidget* separator() { return new SeparatorBar; }

QWidget* gap(int width) {
  auto* space = new QWidget;
  space->setFixedSize(width, 1);
  return space;
}

ButtonWidget* iconButton(IconButtonArgs args) {
  QWidget* content = IconWidget::svg(args.iconAsset, {.size = args.iconSize,
                                                      .width = args.box,
                                                      .height = args.box,
                                                      .color = args.iconColor,
                                                      .enableShadow = args.iconShadow});
  if (args.label) {
    auto* box = new QWidget;
    QHBoxLayout* layout = row(box, kLabelGap);
    layout->addWidget(content);
    auto* label = new TextWidget(*args.label, KitColorRole::bodyText, 12);
    label->setObjectName(QString::fromLatin1(kLabelName));
    layout->addWidget(label);
    content = box;
  }
  ButtonWidgetOptions options{.type = ButtonWidgetType::child, .onTap = std::move(args.onTap), .child = content,
                              .tooltip = args.tooltip};
  if (!args.label) {
    options.width = args.box;
    options.height = args.box;
  }
  if (args.selected) {
    applyChartToolbarSelectedLook(options, *args.selected);
    if (*args.selected && args.selectedFill) options.backgroundColor = args.selectedFill;
  }
  auto* button = new ButtonWidget(std::move(options));
  button->setObjectName(args.objectName);
  return button;
}

}  // namespace kw::chart_toolbar_parts
