#pragma once

#include "foundation/value.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintNodeInstance;
using BlueprintNodePtr = std::shared_ptr<const BlueprintNodeInstance>;
using BlueprintNodeList = std::vector<BlueprintNodePtr>;

// A node placed on the canvas: an instance of a catalog node type. Immutable
// and shared; a change makes a new node through copyWith, and callers test
// for a change by identity.
class BlueprintNodeInstance {
  struct Token {};

 public:
  struct Changes {
    std::optional<QString> schemaId{};
    std::optional<QPointF> position{};
    std::optional<QString> note{};
    std::optional<Value> params{};
  };

  // `params` is copied (null gives an empty map).
  static BlueprintNodePtr create(QString id, QString schemaId, QPointF position, QString note = {},
                                 const Value& params = {});

  BlueprintNodeInstance(Token, QString id, QString schemaId, QPointF position, QString note, Value params);

  const QString& id() const { return id_; }
  const QString& schemaId() const { return schemaId_; }
  QPointF position() const { return position_; }
  const QString& note() const { return note_; }
  // Shared with this node, which never changes it: copy before editing.
  const Value& params() const { return params_; }

  // Keeps the id; given params are copied, the others are shared.
  BlueprintNodePtr copyWith(const Changes& changes) const;

  // {"id", "schemaId", "position": {"dx", "dy"}, "note", "params"}.
  Value toJson() const;
  // Throws kw::Error when "position" or "params" is not an object or a
  // coordinate is not a number.
  static BlueprintNodePtr fromJson(const Value& object);

 private:
  QString id_;
  QString schemaId_;
  QPointF position_;
  QString note_;
  Value params_;
};

}  // namespace kw
