// One mount function per endpoint group; main wires them in this order.
#pragma once

#include <filesystem>

#include "router.hpp"

namespace svc {

void mountRegister(Router& r);          // auth_register.cpp
void mountLogin(Router& r);             // auth_login.cpp
void mountEmail(Router& r);             // auth_email.cpp
void mountPassword(Router& r);          // auth_password.cpp
void mountSessions(Router& r);          // auth_sessions.cpp
void mountMe(Router& r);                // users_me.cpp
void mountAlbums(Router& r);            // albums.cpp
void mountActivity(Router& r);          // activity.cpp
void mountContactEmails(Router& r);     // contact_emails.cpp
void mountAlbumSettings(Router& r);     // album_settings.cpp
void mountAlbumPublicFiles(Router& r);  // album_public_files.cpp
void mountAlbumMembers(Router& r);      // album_members.cpp
void mountShares(Router& r);            // shares.cpp
void mountAlbumShares(Router& r);       // album_shares.cpp
void mountSharedPublic(Router& r);      // shared_public.cpp
void mountEvents(Router& r);            // events.cpp
void mountEventAlbums(Router& r);       // event_albums.cpp
void mountEventLinks(Router& r);        // event_links.cpp
void mountPublicEvent(Router& r);       // public_event.cpp
void mountFaceScan(Router& r);          // face_scan.cpp
void mountPhoneChange(Router& r);       // phone_change.cpp
void mountUserLookup(Router& r);        // users_lookup.cpp
void mountFiles(Router& r);             // files_routes.cpp: uploads, files
void mountFolders(Router& r);           // folders.cpp
void mountTrash(Router& r);             // trash.cpp
void mountSearch(Router& r);            // search.cpp
void mountSearchPages(Router& r);       // search_pages.cpp
// Signed storage URLs outside the API (upload PUTs, file images and downloads), and the request
// body limits that go with streamed uploads; mounted before Router::finish and mountSite.
void mountStorage(httplib::Server& server, Service& svc);        // files_routes.cpp
void mountPublicUnlock(Router& r);                               // public_unlock.cpp
void mountDevOutbox(httplib::Server& server, Service& svc);      // dev_outbox.cpp
void mountDevThumbnails(httplib::Server& server, Service& svc);  // dev_thumbnails.cpp
// GET for everything else: 404 envelopes under the API prefixes, files and the SPA fallback
// elsewhere.
void mountSite(httplib::Server& server, Service& svc, std::filesystem::path webDir);  // site.cpp

// Sends the mailed verification link for an unverified address (used by register and by the
// resend).
[[nodiscard]] std::expected<void, ApiError> sendVerificationLink(Service& svc,
                                                                 const std::string& userId,
                                                                 const std::string& email);

}  // namespace svc
