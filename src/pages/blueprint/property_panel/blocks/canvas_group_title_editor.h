#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class InputFocusNode;
class InputTextController;
class InputWidget;

namespace detail {

// A background board's title field. It owns its text and focus, so a
// rebuild with a new title changes the text only while it has no focus.
// Every edit and Enter hand over the whole text; leaving it hands nothing.
class CanvasGroupTitleEditor : public KitWidget {
  Q_OBJECT
 public:
  CanvasGroupTitleEditor(const QString& initialTitle, KitAction<QString> onChanged, QWidget* parent = nullptr);
  ~CanvasGroupTitleEditor() override;

  // The group's title as the document now holds it.
  void showTitle(const QString& title);
  void setOnChanged(KitAction<QString> onChanged) { onChanged_ = std::move(onChanged); }

  InputWidget* field() const { return field_; }
  QString text() const;
  bool hasFocus() const;

 private:
  void applyBorder();

  KitAction<QString> onChanged_;
  InputTextController* controller_ = nullptr;
  InputFocusNode* focus_ = nullptr;
  InputWidget* field_ = nullptr;
};

}  // namespace detail
}  // namespace kw
