// The background sync's commands on the command bridge:
//   upload_journal_save, upload_journal_load, upload_journal_discard — the upload queue's journal;
//   watch_rules_list, watch_rule_add, watch_rule_remove — the watched folders of an account;
//   watch_take, watch_release — the page that runs the queue takes watched photos (and holds the
//     lease); "watch-ready" events say when photos are waiting;
//   watch_report, watch_report_export_csv — what became of every file of a watched folder.
#pragma once

#include <string>

#include "bridge/dispatcher.hpp"
#include "watch/sync_service.hpp"

namespace lumeno::watch {

// `service` must outlive the dispatcher's use of these commands; when it is null (the sync state
// could not be opened) every command fails with "sync state unavailable: {why}".
void register_commands(bridge::Dispatcher& dispatcher, SyncService* service, std::string why);

}  // namespace lumeno::watch
