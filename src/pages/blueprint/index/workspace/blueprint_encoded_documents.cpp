#include "pages/blueprint/index/workspace/blueprint_encoded_documents.h"

#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include <algorithm>

namespace kw {

BlueprintEncodedDocuments::BlueprintEncodedDocuments(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

QByteArray BlueprintEncodedDocuments::textOf(const BlueprintDocumentPtr& document) {
  if (!document) return {};
  {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.document.lock() == document; });
    if (found != entries_.end()) {
      Entry entry = std::move(*found);
      entries_.erase(found);
      entries_.push_front(std::move(entry));
      return entries_.front().text;
    }
  }
  // Encoded outside the lock: two workers may both encode one document, to
  // the same text.
  QByteArray text = blueprint_workspace_files::encodeWorkspaceDocument(*document);
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) {
    const BlueprintDocumentPtr kept = entry.document.lock();
    return !kept || kept == document;
  });
  entries_.push_front({document, text});
  while (entries_.size() > capacity_) entries_.pop_back();
  return text;
}

}  // namespace kw
