#include "pages/blueprint/blueprint_canvas/painting/blueprint_inline_const_fields.h"

#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_color_mix.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace kw {

namespace {

// A colour as a style sheet writes it, its alpha included.
QString sheetColor(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const QString kFieldStyle = QStringLiteral(
                                "QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                " border-radius: 3px; padding: 0px; }"
                                "QLineEdit:focus { border: 1px solid %4; }")
                                .arg(sheetColor(kitColorWithAlpha(kCanvasDark, 64)),
                                     KitColor(KitColorRole::strongText).resolve().name(),
                                     sheetColor(kitColorWithAlpha(kCanvasLight, 56)),
                                     KitColor(KitColorRole::accent).resolve().name());

QString fieldKey(const QString& nodeId, const QString& paramKey) { return nodeId + QLatin1Char('/') + paramKey; }

QLineEdit* createField(BlueprintCanvasController* canvas, QWidget* body, const QString& nodeId, const QString& paramKey,
                       const QString& initialText) {
  auto* field = new QLineEdit(body);
  field->setObjectName(QStringLiteral("blueprint_inline_const_") + fieldKey(nodeId, paramKey));
  field->setAlignment(Qt::AlignCenter);
  field->setFrame(false);
  field->setStyleSheet(kFieldStyle);
  field->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), field));
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setText(initialText);
  field->setCursorPosition(static_cast<int>(initialText.size()));
  auto submit = [canvas, nodeId, paramKey](const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
      canvas->updateNodeParamValue(paramKey, nodeId, Value());
    } else if (parseInlineConstInput(trimmed)) {
      canvas->updateNodeParamValue(paramKey, nodeId, Value(trimmed));
    }
  };
  // Enter and the loss of focus (a press elsewhere takes it) both end editing.
  QObject::connect(field, &QLineEdit::editingFinished, field, [field, submit] { submit(field->text()); });
  QObject::connect(field, &QLineEdit::textEdited, field, [submit](const QString& text) {
    if (text.trimmed().isEmpty()) submit(text);
  });
  return field;
}

}  // namespace

BlueprintInlineConstFields::BlueprintInlineConstFields(BlueprintCanvasController& canvas, QWidget* body)
    : canvas_(&canvas), body_(body) {}

BlueprintInlineConstFields::~BlueprintInlineConstFields() = default;

void BlueprintInlineConstFields::sync(const BlueprintCanvasFrame& frame, QPointF liveOffset, QPointF dragOffset,
                                      const QSet<QString>& dragIds) {
  QHash<QString, QPointer<QLineEdit>> kept;
  const double zoom = frame.zoom;
  const QFont font = kitFont(std::max(1.0, 10 * zoom), 400);
  for (const BlueprintNodeCardModel& card : frame.cards) {
    if (!card.node) continue;
    const QString nodeId = card.node->id();
    const QPointF moved = dragIds.contains(nodeId) ? dragOffset : QPointF();
    for (int i = 0; i < static_cast<int>(card.rows.size()); ++i) {
      const CanvasPortRowModel& row = card.rows[static_cast<std::size_t>(i)];
      if (!row.inlineConstParamKey) continue;
      const QString paramKey = *row.inlineConstParamKey;
      const QString key = fieldKey(nodeId, paramKey);
      QPointer<QLineEdit> field = fields_.take(key);
      if (!field) {
        field = createField(canvas_, body_, nodeId, paramKey, row.inlineConstText);
      } else if (!field->hasFocus() && field->text() != row.inlineConstText) {
        // The stored value comes back once the field is not being typed in.
        field->setText(row.inlineConstText);
        field->setCursorPosition(static_cast<int>(row.inlineConstText.size()));
      }
      const QRectF world = inlineConstFieldRect(card, i).translated(moved);
      const QPointF topLeft = canvasToScreen(liveOffset, world.topLeft(), zoom);
      field->setGeometry(QRectF(topLeft, world.size() * zoom).toRect());
      if (field->font() != font) field->setFont(font);
      field->show();
      kept.insert(key, field);
    }
  }
  // Fields whose card left the rendered set go with it.
  for (const QPointer<QLineEdit>& gone : std::as_const(fields_)) {
    if (!gone) continue;
    gone->hide();
    gone->deleteLater();
  }
  fields_ = std::move(kept);
}


QLineEdit* BlueprintInlineConstFields::fieldFor(const QString& nodeId, const QString& paramKey) const {
  return fields_.value(fieldKey(nodeId, paramKey));
}

}  // namespace kw
