#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace kw {

// The workspace file text of the documents encoded last, by the very
// document. A document never changes, so its text is made once: an undo
// writes again a document whose text is known, and encoding a few hundred
// nodes on a worker while the UI thread edits the same document slows both.
// Asked of from the workers that write the files.
class BlueprintEncodedDocuments {
 public:
  explicit BlueprintEncodedDocuments(size_t capacity = 4);

  // encodeWorkspaceDocument's text of the document.
  QByteArray textOf(const BlueprintDocumentPtr& document);

 private:
  struct Entry {
    // Not owned: a released document is not kept for its text, and one made
    // later at its address never matches.
    std::weak_ptr<const BlueprintDocument> document;
    QByteArray text;
  };
  const size_t capacity_;
  std::mutex mutex_;
  std::deque<Entry> entries_;  // the last used first
};

}  // namespace kw
