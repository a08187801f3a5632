// The sync engine's six commands on the command bridge: upload_scan_folder, upload_inspect_files,
// upload_hash_file, upload_transform_file, upload_put_file and upload_cleanup_transforms.
#pragma once

#include "bridge/dispatcher.hpp"
#include "sync/upload_engine.hpp"

namespace lumeno::sync {

// `uploads` runs the PUTs and must outlive the dispatcher's use of these commands.
void register_commands(bridge::Dispatcher& dispatcher, UploadEngine& uploads);

}  // namespace lumeno::sync
