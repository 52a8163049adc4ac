#pragma once

#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"
#include "foundation/value.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QListView>
#include <QRgb>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QTextEdit;

// What the debug window's panels share: the JSON text, the badges,
// the log lists and a row list that paints only the rows in view.
namespace kw {

class TextWidget;

// The run windows' colours (accent, green, red, grey, white, panel, line,
// ground) and the debug panels' own.
namespace debug_panel_colors {
using namespace back_test_colors;
inline constexpr QRgb kAmber = kDebugAmber;
inline constexpr QRgb kBox = kDebugBox;  // cards, rows and blocks on a panel
}  // namespace debug_panel_colors

namespace detail {

// Small helpers of every panel: "true"/"false", a trace's "name (id)", a
// text of a fixed colour (plain, shown as given unless `literal` is off),
// and a 1-wide divider.
QString debugTruthText(bool value);
QString debugNameWithId(const runtime::BlueprintRuntimeNodeTrace& trace);
TextWidget* newDebugText(const QString& text, QRgb color, double size, int weight, bool literal = true);
QWidget* newDebugDivider(Qt::Orientation orientation);

// The value as JSON indented by two spaces per level, map keys in their own
// order.
QString prettyJson(const Value& value);

// One row of a log list.
struct LogRowData {
  QString time;
  QString level;
  QString message;
  bool operator==(const LogRowData&) const = default;
};

// A badge: the label at 10 px semi-bold in its colour, on the colour at
// 18 % with a border at 50 %.
class Badge : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;  // shown as given
    QRgb color = debug_panel_colors::kGrey;
    bool operator==(const Options&) const = default;
  };
  static constexpr double kPadX = 6;
  static constexpr double kPadY = 2;
  static constexpr double kFontSize = 10;

  explicit Badge(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }

  // The badge's size, and the badge painted into box; the list cards paint
  // theirs with the same two.
  static QSizeF measure(const QString& label);
  static void paint(QPainter& p, const QRectF& box, const QString& label, QRgb color);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
};

// Badges in a row, 8 apart, wrapping onto more rows when narrow.
class BadgeWrap : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kGap = 8;

  explicit BadgeWrap(std::vector<Badge::Options> badges = {}, QWidget* parent = nullptr);
  void setBadges(std::vector<Badge::Options> badges);
  const std::vector<Badge::Options>& badges() const { return badges_; }
  // Each badge's box at width.
  std::vector<QRectF> layoutAt(double width) const;

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Badge::Options> badges_;
};

// Read-only, selectable monospace text (11 px, line height 1.45) in a dark
// box with a grey border, as tall as its text at its width.
class JsonBlock : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kPadding = 10;
  static constexpr double kFontSize = 11;

  explicit JsonBlock(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
  QTextEdit* textView() const { return view_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyLineHeight();
  QTextEdit* view_ = nullptr;
  QString text_;
};

// A list that makes no widget per row: it paints the rows in view from the
// owner's data, given the row count, each row's height and a painter.
class LazyRowList : public QListView {
  Q_OBJECT
 public:
  struct Rows {
    // (row, width): the row's height, its gap under it included.
    std::function<int(int row, int width)> height;
    std::function<void(QPainter& p, const QRect& box, int row)> paint;
    bool uniformHeight = false;
  };

  explicit LazyRowList(Rows rows, QWidget* parent = nullptr);
  ~LazyRowList() override;

  // A new row count; the rows repaint, the scroll position stays unless the
  // count changed.
  void setRowCount(int count);
  int rowCount() const;
  // A press and release on a row.
  void setOnRowTapped(KitAction<int> action) { onRowTapped_ = std::move(action); }
  // The row's box in the viewport.
  QRect rowRect(int row) const;
  // The rows painted now: [first, end).
  std::pair<int, int> rowsInView() const;

 private:
  class Model;
  class Delegate;
  Model* model_ = nullptr;
  Rows rows_;
  KitAction<int> onRowTapped_;
};

// A titled list of log rows (time, level in its colour, wrapping message),
// or the empty text when there are none.
class LogListPanel : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;      // a translation key
    QString emptyText;  // a translation key
    std::vector<LogRowData> rows{};
    bool operator==(const Options&) const = default;
  };
  static constexpr int kTimeWidth = 58;
  static constexpr int kLevelWidth = 46;
  static constexpr int kRowGap = 6;
  static constexpr int kRowPadding = 8;
  static constexpr int kColumnGap = 8;

  explicit LogListPanel(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return options_; }

  LazyRowList* list() const { return list_; }
  QWidget* emptyView() const { return empty_; }
  // The height a row takes at the list's width, its gap included.
  int rowHeight(int row, int width) const;
  // Red for "ERROR", amber for "WARN" and "WARNING", green for "INFO", grey
  // for anything else; the level is trimmed and upper-cased first.
  static QRgb resolveLevelColor(const QString& level);

 private:
  void paintRow(QPainter& p, const QRect& box, int row) const;
  Options options_;
  QWidget* title_ = nullptr;
  QWidget* empty_ = nullptr;
  LazyRowList* list_ = nullptr;
};

}  // namespace detail

}  // namespace kw
