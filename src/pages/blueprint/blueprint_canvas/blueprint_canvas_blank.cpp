#include "pages/blueprint/blueprint_canvas/blueprint_canvas_blank.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <QVBoxLayout>

#include <memory>

namespace kw {

namespace {

constexpr QRgb kBackground = kitDarkRgb(KitColorRole::pageBackground);
constexpr QRgb kHint = kitDarkRgb(KitColorRole::secondaryText);
constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);

}  // namespace

QCoro::Task<std::optional<QString>> askBlueprintName(QObject* context, QString title, QString prefill,
                                                     QString confirmText) {
  // The field's text lives until the alert has closed.
  auto text = std::make_unique<InputTextController>(prefill);
  auto* field = new InputWidget({.type = InputWidgetType::textBorder,
                                 .controller = text.get(),
                                 .hintText = QStringLiteral("enter_blueprint_name")});
  auto asked = AppAlertDialog::show(context, QString(), AppAlertType::caution,
                                    {.title = std::move(title),
                                     .content = field,
                                     .confirmText = std::move(confirmText),
                                     .cancelText = QStringLiteral("cancel"),
                                     .width = 360});
  const std::optional<bool> answer = co_await std::move(asked);
  const QString typed = text->text();
  text.reset();
  if (answer != true) co_return std::nullopt;
  co_return typed;
}

QCoro::Task<void> showCreateBlueprintDialog(BlueprintController* editor, QObject* context,
                                            std::optional<BlueprintTemplate> blueprintTemplate,
                                            CreateBlueprintAction create) {
  const QString defaultName = tr(QStringLiteral("new_blueprint_default_name"));
  const QString title =
      blueprintTemplate ? QStringLiteral("create_blueprint_from_template") : QStringLiteral("new_blueprint");
  auto asked = askBlueprintName(context, title, defaultName, QStringLiteral("confirm"));
  const std::optional<QString> typed = co_await std::move(asked);
  if (!typed) co_return;
  const QString name = typed->trimmed().isEmpty() ? defaultName : typed->trimmed();
  if (create) {
    auto creating = create(name);
    co_await std::move(creating);
    co_return;
  }
  // The editor is the application's and outlives its screens.
  auto creating =
      editor->createBlueprintWithLoading(name, tr(QStringLiteral("creating_blueprint")), std::move(blueprintTemplate));
  co_await std::move(creating);
}

BlueprintCanvasBlank::BlueprintCanvasBlank(BlueprintController& editor, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("blueprint_canvas_blank"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(IconWidget::svg(QStringLiteral("assets/svg/blueprint_box.svg"),
                                    {.size = 34, .color = KitColor::fixed(QColor::fromRgba(kHint))}, this),
                    0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* hint = new TextWidget(
      {.text = QStringLiteral("select_blueprint_from_left"), .color = KitColor::fixed(QColor::fromRgba(kHint)), .size = 14},
      this);
  hint->setObjectName(QStringLiteral("blank_hint"));
  column->addWidget(hint, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  BlueprintController* e = &editor;
  auto* label = new TextWidget(TextWidget::button(KitColor::fixed(QColor::fromRgba(kAccent)),
                                                  QStringLiteral("create_new_blueprint"), 14));
  TextWidgetOptions semibold = label->options();
  semibold.weight = 600;
  label->setOptions(semibold);
  create_ = new ButtonWidget({.type = ButtonWidgetType::child,
                              .onTap = [this, e] { spawn(showCreateBlueprintDialog(e, this)); },
                              .child = label},
                             this);
  create_->setObjectName(QStringLiteral("create_new_blueprint"));
  column->addWidget(create_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

}  // namespace kw
