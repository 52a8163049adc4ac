#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace kw {

// The vertical strip of the open-order and order-history sub-tabs: one chip
// per label stacked from the top, the selected one filled and outlined with
// white text, the others outlined dark with grey text, and a thin divider
// down the right edge. A click on a chip hands its index to onSelect; the
// owner decides what is selected (setSelected, or a new strip).
class FuturesOpenOrderTypeTabs : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 130;
  static constexpr int kChipHeight = 30;
  static constexpr int kChipSpacing = 6;
  static constexpr int kInset = 8;
  static constexpr double kTextSize = 12;

  FuturesOpenOrderTypeTabs(int selected, std::function<void(int)> onSelect, const QStringList& labels,
                           QWidget* parent = nullptr);

  // New labels and selection; the chips are kept when their number stays.
  void setState(int selected, const QStringList& labels);
  int selected() const { return selected_; }
  const QStringList& labels() const { return labels_; }
  int chipCount() const { return static_cast<int>(chips_.size()); }
  QWidget* chipAt(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Chip;
  void layOutChips();

  std::function<void(int)> onSelect_;
  QStringList labels_;
  int selected_ = 0;
  std::vector<Chip*> chips_;
};

}  // namespace kw
