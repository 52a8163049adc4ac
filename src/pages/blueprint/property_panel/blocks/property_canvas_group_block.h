#pragma once

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QColor>
#include <QString>

class QLabel;

namespace kw {

class ButtonWidget;
class ColorPickerDropdown;
class PropertyPanelController;
class TextWidget;

namespace detail {
class CanvasGroupTitleEditor;
}

// The colour a board shows: its stored colour text, or the accent when that
// is empty or unreadable.
QColor canvasGroupShownColor(const QString& colorText);

// The selected background board: its id, title, colour and delete button.
// Made for one group; the panel makes a new one when another is selected.
class PropertyCanvasGroupBlock : public PropertyPanelBlock {
  Q_OBJECT
 public:
  PropertyCanvasGroupBlock(PropertyPanelController& panel, const BlueprintCanvasGroup& group,
                           QWidget* parent = nullptr);
  ~PropertyCanvasGroupBlock() override;

  // The group as the document now holds it (the same id).
  void showGroup(const BlueprintCanvasGroup& group);

  const QString& groupId() const { return groupId_; }
  detail::CanvasGroupTitleEditor* titleEditor() const { return titleEditor_; }
  ColorPickerDropdown* colorPicker() const { return colorPicker_; }
  TextWidget* colorText() const { return colorText_; }
  QLabel* idLine() const { return idLine_; }
  ButtonWidget* deleteButton() const { return delete_; }

 private:
  void submitTitle(const QString& text);
  void pickColor(const QColor& color);

  PropertyPanelController* panel_;
  QString groupId_;
  QString title_;  // as the document last held it
  detail::CanvasGroupTitleEditor* titleEditor_ = nullptr;
  ColorPickerDropdown* colorPicker_ = nullptr;
  TextWidget* colorText_ = nullptr;
  QLabel* idLine_ = nullptr;
  ButtonWidget* delete_ = nullptr;
};

}  // namespace kw
