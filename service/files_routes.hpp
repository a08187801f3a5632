// The endpoint files of the files, uploads and storage groups; files_routes.cpp mounts them all
// (routes.hpp: mountFiles, mountStorage).
#pragma once

#include "router.hpp"

namespace svc {

void mountUploadIntents(Router& r);   // uploads_intent.cpp
void mountUploadConfirm(Router& r);   // uploads_confirm.cpp
void mountDuplicateCheck(Router& r);  // files_duplicates.cpp
void mountFileList(Router& r);        // files_list.cpp
void mountFileUrls(Router& r);        // files_urls.cpp
void mountFileChanges(Router& r);     // files_changes.cpp
void mountAlbumFiles(Router& r);      // album_files.cpp

void mountStoragePut(httplib::Server& server, Service& svc);  // storage_put.cpp
void mountStorageGet(httplib::Server& server, Service& svc);  // storage_get.cpp

}  // namespace svc
