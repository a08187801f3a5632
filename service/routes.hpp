// One mount function per endpoint group; main wires them in this order.
#pragma once

#include <filesystem>

#include "router.hpp"

namespace svc {

void mountRegister(Router& r);                               // auth_register.cpp
void mountLogin(Router& r);                                  // auth_login.cpp
void mountEmail(Router& r);                                  // auth_email.cpp
void mountPassword(Router& r);                               // auth_password.cpp
void mountSessions(Router& r);                               // auth_sessions.cpp
void mountMe(Router& r);                                     // users_me.cpp
void mountAlbums(Router& r);                                 // albums.cpp
void mountActivity(Router& r);                               // activity.cpp
void mountContactEmails(Router& r);                          // contact_emails.cpp
void mountDevOutbox(httplib::Server& server, Service& svc);  // dev_outbox.cpp
// GET for everything else: 404 envelopes under the API prefixes, files and the SPA fallback
// elsewhere.
void mountSite(httplib::Server& server, Service& svc, std::filesystem::path webDir);  // site.cpp

// Sends the mailed verification link for an unverified address (used by register and by the
// resend).
void sendVerificationLink(Service& svc, const std::string& userId, const std::string& email);

}  // namespace svc
