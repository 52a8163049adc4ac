#include "pages/window/blueprint_trade_mount/widgets/mount_param_setting_row.h"

#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw::detail {

MountParamSettingRow::MountParamSettingRow(const QString& label, const QString& description, QWidget* trailing,
                                           QWidget* parent)
    : KitWidget(parent), trailing_(trailing) {
  setObjectName(QStringLiteral("mountParamSettingRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kControlGap);
  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(kTextGap);
  // A catalog's label or description may still be a translation key; the
  // blueprint's own words show as written.
  label_ = new TextWidget({.text = label, .color = KitColorRole::strongText, .size = 12, .weight = 500});
  description_ = new TextWidget({.text = description,
                                 .color = KitColorRole::secondaryText,
                                 .size = MountLabeledRow::kLabelSize,
                                 .maxLines = 3,
                                 .overflow = TextOverflow::ellipsis});
  texts->addWidget(label_);
  texts->addWidget(description_);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  row->addWidget(trailing_, 0, Qt::AlignRight | Qt::AlignVCenter);
  setTexts(label, description);
}

void MountParamSettingRow::setTexts(const QString& label, const QString& description) {
  if (label_->sourceText() != label) label_->setSourceText(label);
  if (description_->sourceText() != description) description_->setSourceText(description);
  description_->setVisible(!description.isEmpty());
}

}  // namespace kw::detail
