#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QRgb>
#include <QString>

#include <optional>

namespace kw {

namespace detail {

// A figure of the toolbar: the translated label (grey, one line, cut with
// an ellipsis) over the value (scaled down to fit, or cut with an ellipsis
// when `elide`), right-aligned in a fixed width. Hovering shows
// "label: value".
class MetricCard : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;  // a translation key
    QString value;
    std::optional<QRgb> valueColor{};  // white when none
    double width = 70;
    bool elide = false;
    bool operator==(const Options&) const = default;
  };
  static constexpr int kHeight = 34;

  explicit MetricCard(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }
  QString tooltipText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void syncTooltip();
  Options options_;
};

// A figure of the trade tab: the translated label (grey), 6 px, then the
// bold value filling the rest on one line with an ellipsis.
class TradeMetricCard : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;  // a translation key
    QString value;
    std::optional<QRgb> valueColor{};  // white when none
    bool operator==(const Options&) const = default;
  };
  static constexpr int kHeight = 22;

  explicit TradeMetricCard(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }
  QSize sizeHint() const override { return {168, kHeight}; }
  // The width that shows the translated label, the gap and the value whole,
  // in the fonts they are drawn in.
  int wholeWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
};

// The dark panel ground of a result tab's body around one child.
class PanelCard : public QWidget {
  Q_OBJECT
 public:
  explicit PanelCard(QWidget* child, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A translated message centred in grey: a result table without rows.
QWidget* emptyPanelBody(const QString& messageKey);

}  // namespace detail

// The playback position: a 2 px track with its done part in the accent
// colour and a round thumb. A press or drag reports the fraction 0..1 while
// enabled; the owner passes the value back.
class BackTestProgressSlider : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    double value = 0;  // 0..1
    bool enabled = true;
    KitAction<double> onChanged{};
    bool operator==(const Options&) const = default;
  };
  static constexpr double kThumbRadius = 5;

  explicit BackTestProgressSlider(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }
  // The fraction at x for the current width.
  double fractionAt(double x) const;
  QSize sizeHint() const override { return {190, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void report(double x);
  Options options_;
  bool dragging_ = false;
};

}  // namespace kw
