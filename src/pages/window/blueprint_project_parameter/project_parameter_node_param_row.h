#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"

namespace kw {

// One line of a document's text (a name, key or value: shown as it is),
// cut with an ellipsis.
TextWidgetOptions projectParameterLineText(double size, KitColorRole color, int weight = QFont::Normal,
                                           TextAlign align = TextAlign::start);

// One parameter of a node card, a single tap target: a tick box, the label
// over the key, and the type word over the value's preview at the right.
// An exposed row is outlined and tinted in the accent colour.
class ProjectParameterNodeParamRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kBoxSize = 14;
  static constexpr int kPreviewMaxWidth = 88;
  static constexpr double kRadius = 6;

  ProjectParameterNodeParamRow(BlueprintProjectParameterOption option, KitAction<> onTap, QWidget* parent = nullptr);

  const BlueprintProjectParameterOption& option() const { return option_; }
  // Shows the option as it is now (the same parameter, newly read).
  void setOption(BlueprintProjectParameterOption option);
  TextWidget* label() const { return label_; }
  TextWidget* key() const { return key_; }
  TextWidget* typeWord() const { return type_; }
  // Hidden when the value has no preview.
  TextWidget* preview() const { return preview_; }
  QRect boxRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void sync();

  BlueprintProjectParameterOption option_;
  KitAction<> onTap_;
  bool pressed_ = false;
  TextWidget* label_ = nullptr;
  TextWidget* key_ = nullptr;
  TextWidget* type_ = nullptr;
  TextWidget* preview_ = nullptr;
};

}  // namespace kw
