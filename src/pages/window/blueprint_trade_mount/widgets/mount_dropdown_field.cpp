/*
 * Keeps a kit select in step with one stored set of options, so that its closed face shows a given
 * text or preview whatever the value is. Both the constructor and setOptions() end in apply(),
 * which derives the select's options, the fade and the pointer handling from that set. A pick
 * travels back from the select through picked() to the owner's action.
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_field.h"

#include "kit/widgets/fields/select_widget.h"

#include <QGraphicsOpacityEffect>

namespace kw::detail {

MountDropdownField::MountDropdownField(MountDropdownFieldOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  select_ = new SelectWidget({}, this);
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(kDisabledOpacity);
  setGraphicsEffect(fade_);
  apply();
}

void MountDropdownField::setOptions(MountDropdownFieldOptions options) {
  // Turning disabled closes an open menu while the field still hears it.
  if (options_.enabled && !options.enabled) select_->dropdown()->closeMenu();
  options_ = std::move(options);  // the latest closures, also when equal
  apply();
}

double MountDropdownField::opacity() const { return fade_->isEnabled() ? fade_->opacity() : 1.0; }

void MountDropdownField::apply() {
  const QString shown = options_.displayText;
  SelectWidgetOptions select{
      .value = options_.value ? Value(*options_.value) : Value(),
      .items = options_.items,
      .onChanged = [this](const Value& value) { picked(value); },
      .placeholder = shown,
      .height = kHeight,
      .fontSize = 12,
      .showBorder = true,
      .borderRadius = 6,
      .displayBuilder = [shown](const Value&) { return shown; },
      .searchable = false,
  };
  // The builder holds its own copy of the preview, so it does not depend on options_, which a
  // later setOptions() replaces.
  if (options_.preview) {
    const KitFunction<QWidget*()> preview = options_.preview;
    select.valueBuilder = [preview](const Value&) { return preview(); };
  }
  select_->setOptions(std::move(select));
  // The effect is switched off while the field is enabled, which is why opacity() then answers 1.0
  // and not the effect's 0.62.
  fade_->setEnabled(!options_.enabled);
  setAttribute(Qt::WA_TransparentForMouseEvents, !options_.enabled);
  select_->setEnabled(options_.enabled);
}

void MountDropdownField::picked(const Value& value) {
  if (!options_.enabled || value.isNull()) return;
  const KitAction<QString> changed = options_.onChanged;  // the owner may hand new options from inside it
  // The action takes a string, so a value of another type is reported in its text form.
  changed(value.isString() ? value.stringRef() : textForm(value));
}

int MountDropdownField::resizeGetHeight(int width) const { return select_->resizeGetHeight(width); }

QSize MountDropdownField::sizeHint() const { return {160, resizeGetHeight(160)}; }

void MountDropdownField::resizeEvent(QResizeEvent*) { select_->setGeometry(rect()); }

}  // namespace kw::detail
