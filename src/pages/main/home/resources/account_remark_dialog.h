#pragma once

#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class ButtonWidget;
class InputTextController;
class InputWidget;

// The dialog that edits an account's remark: a field prefilled with the
// current remark, Cancel and Save. Save answers the field's trimmed text;
// Cancel and the close button answer nothing.
class AccountRemarkDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 360;
  static constexpr double kButtonWidth = 96;
  static constexpr double kButtonHeight = 32;

  explicit AccountRemarkDialog(const QString& name, QWidget* parent = nullptr);

  static QCoro::Task<std::optional<QString>> show(QWidget* context, QString name);

  InputWidget* field() const { return field_; }
  ButtonWidget* saveButton() const { return save_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  QSize sizeHint() const override;

 private:
  void finish(std::optional<QString> answer);

  InputTextController* text_ = nullptr;  // goes with the dialog
  InputWidget* field_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* save_ = nullptr;
};

}  // namespace kw
