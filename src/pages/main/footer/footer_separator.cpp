#include "pages/main/footer/footer_separator.h"

#include "pages/main/footer/main_footer_style.h"

#include <QPainter>

#include <cmath>

namespace kw {

FooterSeparator::FooterSeparator(QWidget* parent) : KitWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QSize FooterSeparator::sizeHint() const {
  const MainFooterStyle& st = kMainFooterStyle;
  return {static_cast<int>(std::ceil(st.separatorWidth)), static_cast<int>(std::ceil(st.separatorHeight))};
}

void FooterSeparator::paintEvent(QPaintEvent*) {
  const MainFooterStyle& st = kMainFooterStyle;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF((width() - st.separatorWidth) / 2, (height() - st.separatorHeight) / 2, st.separatorWidth,
                          st.separatorHeight),
                   color(st.separator));
}

}  // namespace kw
