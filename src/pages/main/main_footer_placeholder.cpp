#include "pages/main/main_footer.h"

#include <QWidget>

namespace kw {

// Holds the footer's place until the footer itself lands.
QWidget* createMainFooter(QWidget* parent) {
  auto* footer = new QWidget(parent);
  footer->setObjectName(QStringLiteral("mainFooter"));
  footer->setFixedHeight(28);
  return footer;
}

}  // namespace kw
