#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <functional>
#include <memory>

namespace kw {

class DelayedTextSubmit;
class InputFocusNode;
class InputTextController;
class InputWidget;

// The runtime tab's four text rows: one family, differing only in their
// label, hint and height.
enum class ProjectTextRowKind { name, version, author, description };

struct ProjectTextRowLook {
  QString labelKey;
  QString hintText;  // a translation key, or a literal shown as it is
  int minLines = 1;
  int maxLines = 1;
};
ProjectTextRowLook projectTextRowLook(ProjectTextRowKind kind);

// A labelled, bordered text field over one stored text. It hands its text
// over a pause after the last key, on Enter (one-line rows), when it loses
// the focus and when it goes away; the description row takes Enter as a
// line break.
class ProjectTextEditorRow : public PropertyPanelBlock {
  Q_OBJECT
 public:
  using Submit = std::function<void(const QString&)>;

  ProjectTextEditorRow(ProjectTextRowKind kind, const QString& value, Submit submit, QWidget* parent = nullptr);
  ~ProjectTextEditorRow() override;

  // A rebuild with the stored value: a new value becomes the last submitted
  // one and replaces the text of an unfocused field.
  void setValue(const QString& value);

  ProjectTextRowKind kind() const { return kind_; }
  const QString& value() const { return value_; }
  InputWidget* field() const { return field_; }
  InputFocusNode& focusNode() const { return *focus_; }
  InputTextController& controller() const { return *controller_; }

 private:
  ProjectTextRowKind kind_;
  QString value_;
  std::unique_ptr<InputTextController> controller_;
  std::unique_ptr<InputFocusNode> focus_;
  InputWidget* field_ = nullptr;
  std::unique_ptr<DelayedTextSubmit> submit_;
};

}  // namespace kw
