// Serves webview requests for the program's origin from the compiled-in asset table. The content
// type is also set as a header because WebKit does not show the response's type to page scripts
// otherwise.
#include "platform/gtk/asset_scheme.hpp"

#include <string>

#include "common/glib_ptr.hpp"
#include "shell/assets.hpp"
#include "shell/build_config.hpp"

namespace lumeno::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const shell::AssetTable*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = std::string(config::kOrigin) + "/";
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  // Only the one host of the origin is ours; anything else is not found rather than aliased.
  if (!uri || !std::string_view(uri).starts_with(origin) || !path) {
    GErrorPtr error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", uri ? uri : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  auto asset = shell::lookup_asset(*table, path);
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  auto* bytes = new std::string(std::move(asset->bytes));
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      bytes));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  const std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, shell::AssetTable table) {
  auto* stored = new shell::AssetTable(table);  // lives as long as the context
  webkit_web_context_register_uri_scheme(
      context, std::string(config::kScheme).c_str(), answer, stored,
      [](gpointer p) { delete static_cast<shell::AssetTable*>(p); });
}

}  // namespace lumeno::gtk
