#pragma once

#include <QMetaObject>
#include <QWidget>

#include <optional>

namespace kw {

// A pass-through wrapper at the root of a window's tree. It remembers the
// engine view it is shown in and follows view-focus and application-state
// changes without acting on them yet: the hook where keyboard state that a
// lost focus can leave behind would be cleared.
class KeyboardStateGuard : public QWidget {
  Q_OBJECT
 public:
  explicit KeyboardStateGuard(QWidget* child, QWidget* parent = nullptr);
  ~KeyboardStateGuard() override;

  QWidget* child() const { return child_; }
  // The id of the engine view it is shown in; none outside a view.
  std::optional<qint64> viewId() const { return viewId_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void refreshView();

  QWidget* child_;
  std::optional<qint64> viewId_;
  QMetaObject::Connection viewFocus_;
  QMetaObject::Connection appState_;
};

}  // namespace kw
