#include "pages/blueprint/index/blueprint_connection_index.h"

namespace kw {
namespace {

// Many gestures on one document: the answers start over past this.
constexpr qsizetype kMaxAnswers = 8192;

}  // namespace

size_t qHash(const BlueprintPortCheck& check, size_t seed) {
  return qHashMulti(seed, static_cast<int>(check.flowKind), check.sourceNodeId, check.sourcePortKey,
                    check.targetNodeId, check.targetPortKey, static_cast<int>(check.sourceValueType),
                    check.ignoreConnectionId);
}

void BlueprintConnectionIndex::refresh(const BlueprintDocumentPtr& document) {
  if (document == document_) return;
  document_ = document;
  byInput_.clear();
  answers_.clear();
  schemas_.clear();
  if (!document) return;
  for (const BlueprintConnection& c : document->connections()) byInput_[{c.toNodeId, c.toPortKey}].push_back(&c);
}

const std::vector<const BlueprintConnection*>& BlueprintConnectionIndex::into(const QString& nodeId,
                                                                             const QString& portKey) const {
  static const std::vector<const BlueprintConnection*> none;
  const auto found = byInput_.constFind({nodeId, portKey});
  return found == byInput_.cend() ? none : *found;
}

std::optional<bool> BlueprintConnectionIndex::knownAnswer(const BlueprintPortCheck& check) const {
  const auto found = answers_.constFind(check);
  return found == answers_.cend() ? std::nullopt : std::optional<bool>(*found);
}

void BlueprintConnectionIndex::rememberAnswer(const BlueprintPortCheck& check, bool answer) const {
  if (answers_.size() >= kMaxAnswers) answers_.clear();
  answers_.insert(check, answer);
}

}  // namespace kw
