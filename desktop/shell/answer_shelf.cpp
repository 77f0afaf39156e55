#include "desktop/shell/answer_shelf.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace tolvane::desktop::shell {

std::string AnswerShelf::put(std::string json, const void* page) {
  // Unguessable, so that no other page can take an answer that is not its own.
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  const std::string token =
      QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
  shelf_.insert_or_assign(token, Entry{std::move(json), page});
  return token;
}

void AnswerShelf::drop(const void* page) {
  std::erase_if(shelf_, [page](const auto& entry) { return entry.second.page == page; });
}

std::optional<std::string> AnswerShelf::take(std::string_view token) {
  auto it = shelf_.find(token);
  if (it == shelf_.end()) return std::nullopt;
  std::string json = std::move(it->second.json);
  shelf_.erase(it);
  return json;
}

}  // namespace tolvane::desktop::shell
