#pragma once

#include "foundation/observable.h"

#include <QWidget>

namespace kw {

class HomeChartArea;
class HomeController;

// The home tab: a left column (market list over the resource tree) and a
// right column (the chart area over the positions and orders panel), split
// by three draggable dividers whose places live in the controller, so they
// survive rebuilds of the page.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  explicit HomePage(HomeController& controller, QWidget* parent = nullptr);
  ~HomePage() override;

  HomeChartArea* chartArea() const { return chartArea_; }
  QWidget* marketPane() const { return market_; }
  QWidget* resourcePane() const { return resources_; }
  QWidget* positionsPane() const { return positions_; }
  QWidget* columnDivider() const;
  QWidget* rightDivider() const;
  QWidget* leftDivider() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class DividerHandle;

  void layOut();

  HomeController& controller_;
  QWidget* market_ = nullptr;
  QWidget* resources_ = nullptr;
  HomeChartArea* chartArea_ = nullptr;
  QWidget* positions_ = nullptr;
  DividerHandle* columnHandle_ = nullptr;
  DividerHandle* rightHandle_ = nullptr;
  DividerHandle* leftHandle_ = nullptr;
  // Divider lines, painted.
  QRectF columnLine_, rightLine_, leftLine_;
  // The measurements the drags need between layouts.
  double usableWidth_ = 0;
  double rightUsableHeight_ = 0;
  double leftHeight_ = 0;
  bool readied_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
