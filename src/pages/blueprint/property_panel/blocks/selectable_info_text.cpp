#include "pages/blueprint/property_panel/blocks/selectable_info_text.h"

#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"

#include <QLabel>

namespace kw {

QLabel* buildSelectableInfoText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setFont(kitFont(12, QFont::Normal));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, KitColor(KitColorRole::bodyText).resolve());
  palette.setColor(QPalette::Highlight, KitColor(KitColorRole::accent).withOpacity(0.4).resolve());
  label->setPalette(palette);
  label->setText(text);
  return label;
}

void setSelectableInfoText(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

}  // namespace kw
