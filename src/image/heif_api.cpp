// Binding libheif at first use (see common/lazy_library.hpp for why it is not linked directly).
#include "image/heif_api.hpp"

#include "common/lazy_library.hpp"

namespace lumeno::image {
namespace {

// Opens the libheif shared library by name at run time and fills a table of function pointers from
// it, all or nothing. The public accessor runs this loader on its first call, keeps the outcome in
// a static, and from then on hands out a pointer to that one table or the stored error. Callers
// therefore check the accessor's result before they use any function in the table.
std::expected<HeifApi, std::string> load() {
  auto lib = LazyLibrary::open("libheif.so.1");
  // The reason is passed up unchanged; heif_api puts its own prefix in front.
  if (!lib) return std::unexpected(lib.error());
  HeifApi api;
  // Every symbol is looked up before the results are judged together. The strings must be
  // libheif's exported names, as the compiler checks a field's type but not the name it is bound
  // to.
  const auto bound = LazyLibrary::all_bound({
      lib->bind(api.context_alloc, "heif_context_alloc"),
      lib->bind(api.context_free, "heif_context_free"),
      lib->bind(api.set_maximum_image_size_limit, "heif_context_set_maximum_image_size_limit"),
      lib->bind(api.read_from_memory_without_copy, "heif_context_read_from_memory_without_copy"),
      lib->bind(api.get_primary_image_handle, "heif_context_get_primary_image_handle"),
      lib->bind(api.image_handle_release, "heif_image_handle_release"),
      lib->bind(api.image_handle_get_width, "heif_image_handle_get_width"),
      lib->bind(api.image_handle_get_height, "heif_image_handle_get_height"),
      lib->bind(api.image_handle_has_alpha_channel, "heif_image_handle_has_alpha_channel"),
      lib->bind(api.list_of_metadata_block_ids, "heif_image_handle_get_list_of_metadata_block_IDs"),
      lib->bind(api.metadata_size, "heif_image_handle_get_metadata_size"),
      lib->bind(api.metadata, "heif_image_handle_get_metadata"),
      lib->bind(api.metadata_content_type, "heif_image_handle_get_metadata_content_type"),
      lib->bind(api.number_of_thumbnails, "heif_image_handle_get_number_of_thumbnails"),
      lib->bind(api.list_of_thumbnail_ids, "heif_image_handle_get_list_of_thumbnail_IDs"),
      lib->bind(api.get_thumbnail, "heif_image_handle_get_thumbnail"),
      lib->bind(api.raw_color_profile_size, "heif_image_handle_get_raw_color_profile_size"),
      lib->bind(api.raw_color_profile, "heif_image_handle_get_raw_color_profile"),
      lib->bind(api.decoding_options_alloc, "heif_decoding_options_alloc"),
      lib->bind(api.decoding_options_free, "heif_decoding_options_free"),
      lib->bind(api.decode_image, "heif_decode_image"),
      lib->bind(api.image_release, "heif_image_release"),
      lib->bind(api.image_get_plane_readonly, "heif_image_get_plane_readonly"),
      lib->bind(api.image_get_width, "heif_image_get_width"),
      lib->bind(api.image_get_height, "heif_image_get_height"),
      lib->bind(api.image_get_bits_per_pixel_range, "heif_image_get_bits_per_pixel_range"),
  });
  // One missing symbol rejects the whole table, so callers need not test single pointers for null.
  if (!bound) return std::unexpected(bound.error());
  return api;
}

}  // namespace

std::expected<const HeifApi*, std::string> heif_api() {
  // Initialisation of a local static runs once even when several threads arrive together; the
  // others wait for it. A failure is kept as well, so a library installed later is not noticed
  // until the program restarts.
  static const std::expected<HeifApi, std::string> loaded = load();
  if (!loaded) return std::unexpected("libheif is not available: " + loaded.error());
  // Points into the static, so the caller neither frees it nor needs a copy.
  return &*loaded;
}

}  // namespace lumeno::image
