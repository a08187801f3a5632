// What the request log may show of a path: the segment after "/e/" or "/shared/" is a public
// link's secret (whoever holds it may open the page), so it is blanked out.
#pragma once

#include <string>
#include <string_view>

namespace svc {

std::string loggedPath(std::string_view path);

}  // namespace svc
