// What the event handlers share: the owner check, the "changed" stamp, and the account's event
// figures.
#pragma once

#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

ApiError eventNotFound();
// Events belong to their owner alone; anyone else is told the event does not exist.
std::optional<ApiError> ownEvent(Context& c, const std::string& eventId);
void touchEvent(Service& svc, const std::string& eventId);

// `total` and `upcoming` (not over yet) events of the user, for the home screen's figures.
json eventStats(Service& svc, const std::string& userId);

}  // namespace svc
