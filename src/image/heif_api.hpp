// libheif's functions as the decoder uses them, bound when the first HEIF file is opened.
#pragma once

#include <expected>
#include <string>

#include <libheif/heif.h>

namespace lumeno::image {

// A table of pointers to libheif functions, each typed from the library's own declaration, so a
// call through it is checked like a direct one. All start null and are filled together before
// heif_api hands the table out as const. Since decltype does not evaluate its operand, naming a
// function here creates no link-time reference to libheif.
struct HeifApi {
  decltype(&heif_context_alloc) context_alloc = nullptr;
  decltype(&heif_context_free) context_free = nullptr;
  decltype(&heif_context_set_maximum_image_size_limit) set_maximum_image_size_limit = nullptr;
  // The context goes on reading the caller's buffer, so those bytes must stay in place and
  // unchanged until the context is freed.
  decltype(&heif_context_read_from_memory_without_copy) read_from_memory_without_copy = nullptr;
  decltype(&heif_context_get_primary_image_handle) get_primary_image_handle = nullptr;
  decltype(&heif_image_handle_release) image_handle_release = nullptr;
  decltype(&heif_image_handle_get_width) image_handle_get_width = nullptr;
  decltype(&heif_image_handle_get_height) image_handle_get_height = nullptr;
  decltype(&heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel = nullptr;
  decltype(&heif_image_handle_get_list_of_metadata_block_IDs) list_of_metadata_block_ids = nullptr;
  decltype(&heif_image_handle_get_metadata_size) metadata_size = nullptr;
  // Writes into a buffer the caller has already sized with metadata_size.
  decltype(&heif_image_handle_get_metadata) metadata = nullptr;
  decltype(&heif_image_handle_get_metadata_content_type) metadata_content_type = nullptr;
  decltype(&heif_image_handle_get_number_of_thumbnails) number_of_thumbnails = nullptr;
  decltype(&heif_image_handle_get_list_of_thumbnail_IDs) list_of_thumbnail_ids = nullptr;
  decltype(&heif_image_handle_get_thumbnail) get_thumbnail = nullptr;
  decltype(&heif_image_handle_get_raw_color_profile_size) raw_color_profile_size = nullptr;
  // Likewise fills a caller's buffer of raw_color_profile_size bytes.
  decltype(&heif_image_handle_get_raw_color_profile) raw_color_profile = nullptr;
  decltype(&heif_decoding_options_alloc) decoding_options_alloc = nullptr;
  decltype(&heif_decoding_options_free) decoding_options_free = nullptr;
  decltype(&heif_decode_image) decode_image = nullptr;
  decltype(&heif_image_release) image_release = nullptr;
  // The returned plane belongs to the image and is gone after image_release; its stride can exceed
  // the width times the bytes per pixel.
  decltype(&heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
  decltype(&heif_image_get_width) image_get_width = nullptr;
  decltype(&heif_image_get_height) image_get_height = nullptr;
  decltype(&heif_image_get_bits_per_pixel_range) image_get_bits_per_pixel_range = nullptr;
};

// Loaded once for the whole program; fails, every time, with "libheif is not available: …".
[[nodiscard]] std::expected<const HeifApi*, std::string> heif_api();

}  // namespace lumeno::image
