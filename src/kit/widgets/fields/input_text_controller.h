#pragma once

#include "kit/widgets/fields/text_input_formatters.h"

#include <QObject>
#include <QString>

namespace kw {

// The text and selection of an input field, held by whoever needs to read
// or set them (an owner passes it to InputWidget, which otherwise makes its
// own). Every change of the value, by the user or by code, is reported by
// changed(). Deleting it while a field shows it is allowed: the field
// carries on with a controller of its own holding the last text it saw.
class InputTextController : public QObject {
  Q_OBJECT
 public:
  explicit InputTextController(QString text = {}, QObject* parent = nullptr);

  const InputTextValue& value() const { return value_; }
  const QString& text() const { return value_.text; }

  // A new value (the selection kept inside the text); an equal one changes
  // nothing.
  void setValue(InputTextValue value);
  // New text with the caret collapsed at its end.
  void setText(const QString& text);
  void setSelection(int base, int extent);
  void clear() { setText(QString()); }

  // How many receivers changed() has: a field bound to the controller is one.
  int listenerCount() const;

 Q_SIGNALS:
  void changed();

 private:
  InputTextValue value_;
};

}  // namespace kw
