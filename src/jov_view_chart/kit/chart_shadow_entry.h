#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kw {

struct ChartBoxShadow {
  QColor color{};
  QPointF offset{};
  double blur = 0;
  double spread = 0;
};

// The shadows of a floating entry (a menu, a panel), painted outside it by
// an entry of its own just beneath it in the window's top overlay, which
// lets the pointer through and follows the entry's place, visibility and
// life.
class ChartShadowEntry : public QWidget {
 public:
  // Puts the shadows under entry, an entry of its window's top overlay.
  static ChartShadowEntry* attach(QWidget* entry, std::vector<ChartBoxShadow> shadows, double radius);

  // The room the shadows take around the entry.
  int margin() const { return margin_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ChartShadowEntry(QWidget* entry, std::vector<ChartBoxShadow> shadows, double radius);
  void follow();

  QPointer<QWidget> entry_;
  std::vector<ChartBoxShadow> shadows_;
  double radius_;
  int margin_ = 0;
};

}  // namespace kw
