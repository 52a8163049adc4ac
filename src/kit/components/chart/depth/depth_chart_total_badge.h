#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {
class TextWidget;
}

namespace kw::detail {

// A side's total in the depth chart's header: the text on a tinted box
// bordered in the side's colour.
class DepthChartTotalBadge : public KitWidget {
  Q_OBJECT
 public:
  DepthChartTotalBadge(KitColor side, KitColor text, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  KitColor side_;
  TextWidget* label_ = nullptr;
};

}  // namespace kw::detail
