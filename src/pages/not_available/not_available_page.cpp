#include "pages/not_available/not_available_page.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/text_widget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kw {

NotAvailablePage::NotAvailablePage(const QString& title, NotAvailableTitle kind, QWidget* parent)
    : QWidget(parent), title_(title) {
  setObjectName(QStringLiteral("notAvailablePage"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->addStretch();
  if (kind == NotAvailableTitle::key) {
    keyTitle_ = new TextWidget(TextWidgetOptions{.text = title,
                                                 .color = KitColorRole::strongText,
                                                 .size = kTitleSize,
                                                 .weight = QFont::Medium,
                                                 .softWrap = false},
                               this);
    column->addWidget(keyTitle_, 0, Qt::AlignHCenter);
  } else {
    // The kit's text looks every text up as a key; a title from outside is
    // shown as written and never as markup.
    plainTitle_ = new QLabel(this);
    plainTitle_->setTextFormat(Qt::PlainText);
    plainTitle_->setText(title);
    plainTitle_->setAlignment(Qt::AlignCenter);
    QFont font = plainTitle_->font();
    font.setPixelSize(static_cast<int>(kTitleSize));
    font.setWeight(QFont::Medium);
    plainTitle_->setFont(font);
    QPalette pal = plainTitle_->palette();
    pal.setColor(QPalette::WindowText, KitColor(KitColorRole::strongText).resolve());
    plainTitle_->setPalette(pal);
    column->addWidget(plainTitle_);
  }
  line_ = new TextWidget(TextWidgetOptions{.text = kLineKey,
                                           .color = KitColorRole::secondaryText,
                                           .size = kLineSize,
                                           .softWrap = false},
                         this);
  column->addWidget(line_, 0, Qt::AlignHCenter);
  column->addStretch();
}

QString NotAvailablePage::shownTitle() const { return keyTitle_ ? keyTitle_->text() : plainTitle_->text(); }

}  // namespace kw
