#pragma once

#include "foundation/observable.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/elided_text_line.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/app_table_painted_cell.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;
class QPainter;
class QColor;

namespace kw {

class IconWidget;
class LoadingSpinner;

// The inputs of one price cell, fixed for one build of its row.
struct InlineTpSlCellOptions {
  QString displayText;   // the formatted price, or "--" when the leg is not set
  QString labelKey;      // names the leg: the field's hint and the error's @label
  std::optional<double> initialValue;  // the leg's price; none when not set
  std::function<QCoro::Task<bool>(double)> onSubmit;  // true when it took
  std::function<QCoro::Task<bool>()> onClear;         // none: the leg cannot be removed
  std::function<void(const QString&)> onError;        // a refusal's text, translated
  std::optional<KitColor> color;
  // The row's identity and the leg: the key of the cell's edit in the store.
  QString identity;
};

// A take-profit / stop-loss / price cell of the panel's tables: the price as
// underlined text; a tap turns it into a field with confirm and cancel; a
// tap elsewhere confirms a changed value or cancels. What a submit or a
// clear does is the row's business. With a store, the edit lives there under
// the cell's identity and survives the cell widget. In a table, the price
// is drawn by the table and the cell shows as a widget only while editing
// (and while it keeps the keyboard after an edit).
class InlineTpSlCell : public KitWidget, public AppTablePaintedCell {
  Q_OBJECT
 public:
  static constexpr double kFieldHeight = 18;
  static constexpr double kTextSize = 12;
  static constexpr double kButtonSize = 12;

  explicit InlineTpSlCell(InlineTpSlCellOptions options, InlineTpSlCellStore* store = nullptr,
                          QWidget* parent = nullptr);
  ~InlineTpSlCell() override;

  // New inputs for this cell: while editing nothing changes; otherwise a new
  // displayText replaces the field's text.
  void setOptions(InlineTpSlCellOptions options);
  const InlineTpSlCellOptions& options() const { return options_; }

  bool isEditing() const { return session_->editing; }
  bool isSubmitting() const { return session_->submitting; }
  QString initialText() const;
  std::optional<double> initialNumber() const;
  bool hasChangedValue() const;

  void startEditing();
  void cancelEditing();
  QCoro::Task<void> confirmEditing();
  QCoro::Task<void> handleTapOutside();

  // Parts while editing (null otherwise).
  QLineEdit* field() const { return field_; }
  QWidget* confirmButton() const { return confirm_; }
  QWidget* cancelButton() const { return cancel_; }
  LoadingSpinner* spinner() const { return spinner_; }
  // The width of the shown text and its underline.
  double underlineWidth() const;

  QSize sizeHint() const override;
  // The price and its dashed underline, as shown while not editing.
  void paintCell(QPainter& painter) const override;
  bool showsAsWidget() const override;

  // The dashed underline at y, along lineWidth: dashes 3 wide every 5,
  // each the pixels a fill of its own rectangle in the colour would set.
  static void fillUnderlineDashes(QPainter& painter, double y, double lineWidth, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void bindSession();
  void unbindSession();
  // Watches the application's presses for a tap outside while editing.
  void watchPresses(bool on);
  void pressedSomewhere(QWidget* target);
  QString currentText() const;
  // Shows the display text or the editor as the session says.
  void syncParts();
  void layoutParts();
  void saveFieldState();
  void focusField(bool selectAll);
  void reportRefusal();
  QColor textColor() const;
  // The display text, measured and shaped once per text and width.
  const ElidedTextLine& shownLine() const;

  InlineTpSlCellOptions options_;
  mutable ElidedTextLine shownLine_;
  InlineTpSlCellStore* store_;
  // The store may go first (a page's member, its table's cells released later).
  LifetimeGuard storeGuard_;
  std::shared_ptr<InlineTpSlCellSession> session_;
  QPointer<QLineEdit> field_;
  QPointer<QWidget> confirm_;
  QPointer<QWidget> cancel_;
  QPointer<LoadingSpinner> spinner_;
  bool pressed_ = false;
  // The cell took the keyboard from its field as an edit ended: it stays a
  // widget until the keyboard leaves, so hiding it hands the focus nowhere.
  bool keepsKeyboard_ = false;
  bool watchingPresses_ = false;
  Lifetime pressWatch_;
  Lifetime sessionLifetime_;
};

}  // namespace kw
