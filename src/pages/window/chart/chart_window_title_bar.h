#pragma once

#include "foundation/observable.h"
#include "kit/style/kit_color.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class EngineView;
class TextWidget;
class TitleBarGestures;

namespace detail {
class WindowTrafficLightButton;
}

// What the chart window's title bar shows of its chart.
struct ChartWindowCustomBarInfo {
  // Shown when prefix and suffix are both empty.
  QString title{};
  QString symbol{};
  QString prefix{};
  QString suffix{};
  // "Spot" or "Futures"; only "Futures" shows the contract tag.
  QString type{};
  QString interval{};
  bool operator==(const ChartWindowCustomBarInfo&) const = default;
};

// The title bar of a detached chart window, which has no system title bar:
// close, minimise and full-screen lights at the left, the chart's name,
// contract and interval in the middle. Dragging the bar moves the native
// window, a double click maximises or restores it; a press that starts on
// the lights does neither. The bar greys while its window has lost the
// focus. It addresses the window of the engine view that shows it, else
// the runner's main window.
class ChartWindowCustomBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static constexpr int kLightsLeft = 15;
  static constexpr int kLightsSpacing = 8;
  static constexpr KitColorRole kBackground = KitColorRole::titleBar;
  static constexpr KitColorRole kBottomLine = KitColorRole::raised;
  static constexpr KitColorRole kInactiveLight = KitColorRole::track;

  ChartWindowCustomBar(ChartWindowCustomBarInfo info, std::function<void()> onClose, QWidget* parent = nullptr);
  ~ChartWindowCustomBar() override;

  // A different value rebuilds the centre.
  void setInfo(ChartWindowCustomBarInfo info);
  // A widget shown after the interval label (the bar takes it over); the
  // centre follows its size.
  void setCenterAccessory(QWidget* accessory);
  const ChartWindowCustomBarInfo& info() const { return info_; }

  bool isWindowFocused() const { return windowFocused_; }
  bool isHoveringTrafficLights() const { return hoveringLights_; }
  std::optional<qint64> viewId() const { return viewId_; }

  QWidget* trafficLights() const { return lights_; }
  detail::WindowTrafficLightButton* closeButton() const { return close_; }
  detail::WindowTrafficLightButton* minimizeButton() const { return minimize_; }
  detail::WindowTrafficLightButton* fullScreenButton() const { return fullScreen_; }
  QWidget* centerContent() const { return center_; }
  // The centre's texts in order: the name, the contract tag (futures
  // only) and the interval label.
  QStringList centerTexts() const;

  // "15m" -> "M15", "4h" -> "H4", "1d" -> "D1", "1w" -> "W1", "1M" -> "MN1";
  // any other value upper-cased; blank gives empty.
  static QString formatIntervalLabel(const QString& interval);
  // The trimmed prefix followed by the suffix, else the title.
  static QString nameOf(const ChartWindowCustomBarInfo& info);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void startWindowDrag(QPointF globalPress);
  void toggleWindowMaximize();
  void minimizeWindow();
  void toggleFullScreen();
  bool insideTrafficLights(QPointF globalPosition) const;
  void setHoveringTrafficLights(bool hovering);
  void syncViewId();
  void onViewFocusChanged(qint64 viewId, bool focused);
  void applyFocus();
  void rebuildCenter();
  void layoutParts();

  ChartWindowCustomBarInfo info_;
  std::function<void()> onClose_;
  bool windowFocused_ = true;
  bool hoveringLights_ = false;
  std::optional<qint64> viewId_;
  QPointer<EngineView> observedView_;
  TitleBarGestures* gestures_ = nullptr;

  QWidget* lights_ = nullptr;
  detail::WindowTrafficLightButton* close_ = nullptr;
  detail::WindowTrafficLightButton* minimize_ = nullptr;
  detail::WindowTrafficLightButton* fullScreen_ = nullptr;
  QPointer<QWidget> center_;
  QPointer<QWidget> accessory_;
  Lifetime lifetime_;
};

}  // namespace kw
