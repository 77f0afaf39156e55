#include "desktop/commands/counts_commands.h"

#include "desktop/datasource/counts_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::CountsRepositoryImpl;

CommandResult save_counts(datasource::DatasourceCell& cell, models::CountsEntity data) {
  auto repo = CountsRepositoryImpl::open(cell);
  if (!repo) return command_failed("save_counts", repo.error());
  auto saved = repo->save_counts(std::move(data));
  if (!saved) return command_failed("save_counts", saved.error());
  return std::string(kNullReply);
}

CommandResult get_counts(datasource::DatasourceCell& cell) {
  auto repo = CountsRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_counts", repo.error());
  auto counts = repo->get_counts();
  if (!counts) return command_failed("get_counts", counts.error());
  return models::counts_entity_to_json(*counts);
}

}  // namespace tolvane::desktop::commands
