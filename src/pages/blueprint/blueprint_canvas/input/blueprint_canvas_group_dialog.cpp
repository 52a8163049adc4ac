#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_group_dialog.h"

#include "common/utils/app_alert_dialog.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>

#include <memory>

namespace kw {

namespace {

constexpr QRgb kFieldFill = kitDarkRgb(KitColorRole::panelBackground);
constexpr QRgb kFieldBorder = kitDarkRgb(KitColorRole::raised);
constexpr QRgb kFieldFocusBorder = kitDarkRgb(KitColorRole::accent);
constexpr double kFieldTextSize = 12;

// The dialog's body: the name field and the colour row. It owns the
// working colour until the dialog closes.
class EditGroupContent : public QWidget {
 public:
  EditGroupContent(const QString& title, QColor color) : color_(color) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new TextWidget(QStringLiteral("name"), KitColorRole::bodyText, 12, this));
    focus_ = new InputFocusNode(this);
    field_ = new InputWidget(fieldOptions(false), this);
    field_->controller()->setText(title);
    column->addWidget(field_);
    column->addSpacing(14);
    column->addWidget(new TextWidget(QStringLiteral("color"), KitColorRole::bodyText, 12, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    picker_ = new ColorPickerDropdown(pickerOptions(), this);
    hex_ = new TextWidget(
        TextWidgetOptions{
            .text = canvasGroupColorToHex(color_), .literal = true, .color = KitColorRole::bodyText, .size = 12},
        this);
    row->addWidget(picker_);
    row->addWidget(hex_, 1);
    column->addLayout(row);
    column->addStretch(1);
    QObject::connect(focus_, &InputFocusNode::focusChanged, this,
                     [this](bool focused) { field_->setOptions(fieldOptions(focused)); });
  }

  QString typedTitle() const { return field_->text(); }
  QColor color() const { return color_; }
  InputWidget* field() const { return field_; }
  ColorPickerDropdown* picker() const { return picker_; }

 protected:
  bool event(QEvent* event) override {
    // The name field takes the keyboard once the dialog shows.
    if (event->type() == QEvent::Show) focus_->requestFocus();
    return QWidget::event(event);
  }

 private:
  InputWidgetOptions fieldOptions(bool focused) const {
    return {.type = InputWidgetType::textBorder,
            .focusNode = focus_,
            .hintText = QStringLiteral("enter_background_board_name"),
            .fontSize = kFieldTextSize,
            .fillColor = KitColor::fixed(QColor::fromRgba(kFieldFill)),
            .borderColor = KitColor::fixed(QColor::fromRgba(focused ? kFieldFocusBorder : kFieldBorder))};
  }

  ColorPickerDropdownOptions pickerOptions() {
    return {.color = color_,
            .onChanged = [this](QColor picked) { setColor(picked); },
            .title = QStringLiteral("choose_color")};
  }

  void setColor(QColor picked) {
    color_ = picked;
    picker_->setOptions(pickerOptions());
    hex_->setSourceText(canvasGroupColorToHex(color_));
  }

  QColor color_;
  InputFocusNode* focus_ = nullptr;
  InputWidget* field_ = nullptr;
  ColorPickerDropdown* picker_ = nullptr;
  TextWidget* hex_ = nullptr;
};

}  // namespace

QCoro::Task<void> showEditGroupDialog(BlueprintCanvasController* canvas, BlueprintCanvasGroup group, QWidget* context) {
  QObject* owner = context ? static_cast<QObject*>(context) : ServiceRegistry::instance().navigatorContext();
  if (!canvas || !owner) co_return;
  auto* content = new EditGroupContent(group.title, parseCanvasGroupColor(group.color));
  // The dialog deletes its content when it closes; the confirm action runs
  // while the field still stands.
  QPointer<EditGroupContent> body(content);
  AppAlertOptions options{.title = QStringLiteral("edit_background_board"),
                          .content = content,
                          .confirmText = QStringLiteral("save"),
                          .cancelText = QStringLiteral("cancel"),
                          .onConfirm =
                              [canvas, body, id = group.id, oldTitle = group.title] {
                                if (!body) return;
                                const QString typed = body->typedTitle().trimmed();
                                canvas->editor().updateCanvasGroup(id, {.title = typed.isEmpty() ? oldTitle : typed,
                                                                        .color = canvasGroupColorToHex(body->color())});
                              },
                          .width = 420,
                          .minHeight = 280};
  auto shown = AppAlertDialog::show(owner, QString(), AppAlertType::caution, std::move(options));
  co_await std::move(shown);
}

}  // namespace kw
