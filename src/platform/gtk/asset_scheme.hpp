// The program's own URI scheme: lumeno://localhost/… answered from the embedded web UI table.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/embedded_asset.hpp"

namespace lumeno::gtk {

// The table must outlive the context (compiled-in tables do).
void register_asset_scheme(WebKitWebContext* context, shell::AssetTable table);

}  // namespace lumeno::gtk
