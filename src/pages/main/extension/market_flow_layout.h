#pragma once

#include <QLayout>
#include <QList>

namespace kw {

// Lays its items out left to right at their preferred sizes and wraps onto
// a further row when the next one does not fit; its height follows the
// width. Chips, pills and the meta row of the market use it.
class MarketFlowLayout : public QLayout {
 public:
  explicit MarketFlowLayout(QWidget* parent = nullptr, int horizontalGap = 6, int verticalGap = 6);
  ~MarketFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // The height used; places the items only when place is set.
  int arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int horizontalGap_;
  int verticalGap_;
};

}  // namespace kw
