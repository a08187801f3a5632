// What proving an account's e-mail address changes. Sign-up takes the address on trust and lets the
// number it names sign in before anyone has shown they own the mailbox; so the first proof decides
// who holds the account. When it comes from someone other than a signed-in session of the account,
// whatever was set up before it belonged to someone who never proved the address: its sessions
// end, its password, share links, event links and album members go, and its number stays only as
// an unverified one, which signs nobody in.
#pragma once

#include <string>

#include "api.hpp"

namespace svc {

enum class ProofKeeps { Nothing, Password };

// Marks the address proven. Call before the proof's own session is started; `keeps` names what the
// proof itself has just set (a reset sets the password first).
void addressProven(Context& c, const std::string& userId, ProofKeeps keeps = ProofKeeps::Nothing);

}  // namespace svc
