#pragma once

#include <QObject>

namespace kw {

class InputWidget;

// The keyboard focus of an input field, for an owner that wants to know
// it or move it (an owner passes it to InputWidget, which otherwise makes
// its own). Deleting it while a field uses it is allowed: the field
// carries on with a node of its own.
class InputFocusNode : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool hasFocus() const { return hasFocus_; }
  // Asks the field it is attached to for the keyboard focus, or to give it
  // up; nothing happens while no field is attached.
  void requestFocus() { Q_EMIT focusRequested(true); }
  void unfocus() { Q_EMIT focusRequested(false); }

  // How many receivers focusChanged() has: a field bound to the node is one.
  int listenerCount() const;

 Q_SIGNALS:
  void focusChanged(bool hasFocus);
  // To the attached field.
  void focusRequested(bool focus);

 private:
  friend class InputWidget;
  // The attached field reports its focus; quietly when it is going away.
  void setHasFocus(bool hasFocus, bool notify = true);

  bool hasFocus_ = false;
};

}  // namespace kw
