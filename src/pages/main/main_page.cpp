#include "pages/main/main_page.h"

#include "common/style/zev_adov_theme.h"
#include "pages/main/controllers/main_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kw {

MainPage::MainPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainPage"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
  p.setColor(QPalette::WindowText, QColor::fromRgba(kThemeTextColor));
  setPalette(p);

  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* product = new QLabel(QStringLiteral("Kwelt"), this);
  product->setObjectName(QStringLiteral("productName"));
  QFont big = product->font();
  big.setPixelSize(32);
  product->setFont(big);
  product->setAlignment(Qt::AlignCenter);
  layout->addWidget(product);
  auto* routes = new QLabel(MainController::tabRoutes().join(QStringLiteral("   ")), this);
  routes->setObjectName(QStringLiteral("tabRoutes"));
  routes->setAlignment(Qt::AlignCenter);
  layout->addWidget(routes);
  layout->addStretch(1);
}

}  // namespace kw
