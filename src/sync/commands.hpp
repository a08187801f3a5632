// The sync engine's seven commands on the command bridge: upload_scan_folder, upload_inspect_files,
// upload_hash_file, upload_transform_file, upload_put_file, upload_cleanup_transforms, and
// upload_formats (whether this build converts RAW photos).
#pragma once

#include "bridge/dispatcher.hpp"
#include "sync/cache_dir.hpp"
#include "sync/upload.hpp"
#include "sync/upload_engine.hpp"

namespace lumeno::sync {

// `uploads` runs the PUTs and must outlive the dispatcher's use of these commands. The transform
// and the clean-up work inside `user_cache` (the program's per-user cache folder); without one they
// fail with its reason. The PUTs go through the proxy `proxy_for` names (curl's default without).
void register_commands(bridge::Dispatcher& dispatcher, UploadEngine& uploads,
                       const UserCacheDir& user_cache, ProxyFor proxy_for = {});

}  // namespace lumeno::sync
