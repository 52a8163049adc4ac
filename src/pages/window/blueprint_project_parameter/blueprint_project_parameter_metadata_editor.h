#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace kw {

class ButtonWidget;
class InputFocusNode;
class InputTextController;
class InputWidget;
class PropertyPanelController;
class TextWidget;

// The label dialog of an exposed parameter: its label and description as
// stored, the schema's as hints. Save hands both texts over exactly as
// typed, then closes; Cancel closes and hands nothing.
class BlueprintProjectParameterMetadataEditor : public KitWidget {
  Q_OBJECT
 public:
  using Save = std::function<void(const QString& label, const QString& description)>;

  static constexpr int kPadding = 14;
  static constexpr double kWidth = 430;
  static constexpr double kHeight = 300;

  BlueprintProjectParameterMetadataEditor(BlueprintProjectParameterOption option, Save onSave,
                                          QWidget* parent = nullptr);

  // Opens the dialog in the window of context for the option as the panel
  // lists it now; saving stores the texts through the panel for the option
  // as listed at that moment. Completes when the dialog has closed.
  static QCoro::Task<void> show(QWidget* context, PropertyPanelController& panel,
                                BlueprintProjectParameterOption option);

  InputWidget* labelField() const { return labelField_; }
  InputWidget* descriptionField() const { return descriptionField_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* saveButton() const { return save_; }

 private:
  void save();
  void close();

  BlueprintProjectParameterOption option_;
  Save onSave_;
  InputTextController* labelController_ = nullptr;
  InputTextController* descriptionController_ = nullptr;
  InputFocusNode* labelFocus_ = nullptr;
  InputFocusNode* descriptionFocus_ = nullptr;
  InputWidget* labelField_ = nullptr;
  InputWidget* descriptionField_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* save_ = nullptr;
};

}  // namespace kw
