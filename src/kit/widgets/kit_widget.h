#pragma once

#include "foundation/observable.h"
#include "kit/style/kit_color.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace kw {

// A length from options made safe to lay out: NaN and negatives give 0,
// and nothing is longer than kMaxKitExtent (infinity included).
inline constexpr double kMaxKitExtent = 16384;
double kitExtent(double length);
// The same, rounded up to whole pixels.
int kitPixels(double length);

// value kept within [low, high]; when the bounds cross (a box wider than the
// room it is kept in) the lower bound wins, where std::clamp is undefined.
inline double kitClamp(double value, double low, double high) { return std::max(low, std::min(value, high)); }

// Puts `filter` on `widget` and every widget inside it, so a control sees
// the presses its children take. kitWatchAddedChild keeps that true for
// children added later: call it from the filter with each event it sees.
void kitWatchTree(QWidget* widget, QObject* filter);
void kitWatchAddedChild(QEvent* event, QObject* filter);

// The base of every control of the UI kit. It gives a control
//   - a lifetime that ends with it (subscriptions, guards for deferred work);
//   - height-for-width layout: the control answers resizeGetHeight(width),
//     resizeToWidth() sizes it by that, and Qt layouts ask the same through
//     heightForWidth() once setHeightForWidth(true) is on;
//   - a repaint when the kit's palette changes and a re-translation and
//     re-measure when the language changes, through kitChanged(), with no
//     subscription of its own.
// Controls keep no value of their own: the owner hands over an options
// record with setOptions(), an equal record changes nothing, and a changed
// one repaints (and re-measures, when the size can change) the control.
// Colours come from the palette (color(), KitColor; looks in
// kit/style/kit_styles.h), never from literals; text is kitFont().
// Motion runs on KitAnimation; floating parts (menus, panels, tooltips)
// are entries of the window's TopOverlayHost; a hover tip is
// AppTooltip::attach(this, ...). Tests set the time (ScopedManualTime),
// the palette and the language and step or paint the control.
//
// A control built on it:
//
//   struct BadgeOptions {
//     QString text;                        // a translation key
//     KitColor fill = KitColorRole::accent;
//     KitAction<> onTap{};
//     bool operator==(const BadgeOptions&) const = default;
//   };
//
//   class Badge : public KitWidget {
//    public:
//     explicit Badge(BadgeOptions options, QWidget* parent = nullptr)
//         : KitWidget(parent), options_(std::move(options)) {}
//     void setOptions(BadgeOptions next) {
//       if (assign(options_, std::move(next))) relayout();
//     }
//     int resizeGetHeight(int) const override { return 20; }
//     QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(shown()) + 12, 20}; }
//
//    protected:
//     void paintEvent(QPaintEvent*) override {
//       QPainter p(this);
//       p.fillRect(rect(), color(options_.fill));
//       p.drawText(rect(), Qt::AlignCenter, shown());
//     }
//     void mouseReleaseEvent(QMouseEvent*) override {
//       const KitAction<> tap = options_.onTap;  // the owner may hand new options from inside it
//       tap();
//     }
//
//    private:
//     QString shown() const { return kw::tr(options_.text); }  // read when drawn: a language switch re-measures
//     BadgeOptions options_;
//   };
class KitWidget : public QWidget {
  Q_OBJECT
 public:
  explicit KitWidget(QWidget* parent = nullptr);
  ~KitWidget() override;

  // The height the control needs at width; by default its size hint's.
  virtual int resizeGetHeight(int width) const;
  // Resizes to width and the height the control needs there.
  void resizeToWidth(int width);

  Lifetime& lifetime() { return lifetime_; }

  bool hasHeightForWidth() const override { return heightForWidth_; }
  int heightForWidth(int width) const override { return resizeGetHeight(width); }

  // What kitChanged() reports.
  enum class KitChange { palette, locale };

 protected:
  // Runs on a palette or language switch, before the repaint: a control
  // drops what it derived from them (translated texts, tinted pictures).
  // After a language switch the control is also re-measured.
  virtual void kitChanged(KitChange change);

  // A changed look that can change the size: re-measure and repaint (a
  // look alone needs only update()).
  void relayout();
  // Whether Qt layouts should ask heightForWidth (text that wraps).
  void setHeightForWidth(bool on);

  // Stores next in field; true when it was different.
  template <class T>
  static bool assign(T& field, T next) {
    if (field == next) return false;
    field = std::move(next);
    return true;
  }
  static QColor color(const KitColor& c) { return c.resolve(); }

 private:
  friend class KitWidgetRegistry;
  void notifyKitChanged(KitChange change);

  Lifetime lifetime_;
  bool heightForWidth_ = false;
};

}  // namespace kw
