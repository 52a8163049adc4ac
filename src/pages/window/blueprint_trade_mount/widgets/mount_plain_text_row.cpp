#include "pages/window/blueprint_trade_mount/widgets/mount_plain_text_row.h"

#include "kit/widgets/text_widget.h"

#include <QVBoxLayout>

namespace kw::detail {

MountPlainTextRow::MountPlainTextRow(const QString& text, QWidget* parent)
    : MountLabeledRow(QStringLiteral("author"), {.top = true}, parent) {
  setObjectName(QStringLiteral("mountPlainTextRow"));
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, kTextOffset, 0, 0);
  column->setSpacing(0);
  text_ = new TextWidget({.text = text,
                          .literal = true,
                          .color = KitColorRole::strongText,
                          .size = 12,
                          .maxLines = 3,
                          .overflow = TextOverflow::ellipsis});
  column->addWidget(text_);
  setControl(box);
}

void MountPlainTextRow::setText(const QString& text) {
  if (text_->sourceText() != text) text_->setSourceText(text);
  updateGeometry();
}

}  // namespace kw::detail
