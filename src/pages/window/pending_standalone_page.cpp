#include "pages/window/pending_standalone_page.h"

#include "common/i18n/translation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kw {

PendingStandalonePage::PendingStandalonePage(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF262626));
  pal.setColor(QPalette::WindowText, QColor(0xFFB2B2B2));
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->addStretch();
  auto* heading = new QLabel(this);
  heading->setTextFormat(Qt::PlainText);
  heading->setText(kw::tr(QStringLiteral("idle_window")));
  heading->setAlignment(Qt::AlignCenter);
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  heading->setFont(big);
  column->addWidget(heading);
  // The title may come from a blueprint's name: shown as written, never as markup.
  auto* name = new QLabel(this);
  name->setTextFormat(Qt::PlainText);
  name->setText(title);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  column->addStretch();
}

}  // namespace kw
