#include "pages/not_available/not_available_page.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/text_widget.h"

#include <QVBoxLayout>

namespace kw {

NotAvailablePage::NotAvailablePage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  setObjectName(QStringLiteral("notAvailablePage"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->addStretch();
  titleText_ = new TextWidget(TextWidgetOptions{.text = title,
                                                .color = KitColorRole::strongText,
                                                .size = kTitleSize,
                                                .weight = QFont::Medium,
                                                .softWrap = false},
                              this);
  column->addWidget(titleText_, 0, Qt::AlignHCenter);
  line_ = new TextWidget(TextWidgetOptions{.text = kLineKey,
                                           .color = KitColorRole::secondaryText,
                                           .size = kLineSize,
                                           .softWrap = false},
                         this);
  column->addWidget(line_, 0, Qt::AlignHCenter);
  column->addStretch();
}

QString NotAvailablePage::shownTitle() const { return titleText_->text(); }

}  // namespace kw
