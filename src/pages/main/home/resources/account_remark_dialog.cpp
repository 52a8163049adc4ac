#include "pages/main/home/resources/account_remark_dialog.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

AccountRemarkDialog::AccountRemarkDialog(const QString& name, QWidget* parent) : KitWidget(parent) {
  text_ = new InputTextController(name, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(20);
  field_ = new InputWidget(
      {.type = InputWidgetType::textBorder, .controller = text_, .title = QStringLiteral("account_remark")}, this);
  column->addWidget(field_);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  buttons->addStretch(1);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel"), [this] { finish(std::nullopt); },
                                                     {.width = kButtonWidth, .height = kButtonHeight}),
                             this);
  buttons->addWidget(cancel_);
  save_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("save"),
                                                 {.onTap = [this] { finish(text_->text().trimmed()); },
                                                  .width = kButtonWidth,
                                                  .height = kButtonHeight,
                                                  .defaultDialogAction = true}),
                           this);
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

void AccountRemarkDialog::finish(std::optional<QString> answer) {
  DialogRoute* route = DialogRoute::of(this);
  if (!route) return;
  if (answer) {
    route->close(*answer);
  } else {
    route->close();
  }
}

QSize AccountRemarkDialog::sizeHint() const {
  const int width = static_cast<int>(kWidth);
  const int height = layout()->heightForWidth(width);
  return {width, height > 0 ? height : layout()->sizeHint().height()};
}

QCoro::Task<std::optional<QString>> AccountRemarkDialog::show(QWidget* context, QString name) {
  auto showTask = AppDialog::show<QString>(context, new AccountRemarkDialog(name), QStringLiteral("edit_account_remark"),
                                           kWidth);
  std::optional<QString> answer = co_await std::move(showTask);
  co_return answer;
}

}  // namespace kw
