// Our own small readers for the captions and rights a copy keeps beside EXIF: the XMP packet,
// with its orientation reset like EXIF's, and the IPTC record out of Photoshop's image resources,
// with every other resource left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumeno::image {

using MetadataBlock = std::vector<std::uint8_t>;

// The packet of a JPEG APP1 segment's payload that is the standard XMP one; nothing for EXIF,
// extended XMP (the rest of a packet too large for one segment, often the edit history of the
// original document) or anything else.
std::optional<MetadataBlock> xmp_from_app1(std::span<const std::uint8_t> payload);

// The orientation the packet records (tiff:Orientation, as an attribute or an element) set to 1
// in place, as the pixels are turned upright; every other byte stays.
void normalise_xmp(MetadataBlock& packet);

// Photoshop's image resources (the APP13 payloads after "Photoshop 3.0\0", put together) reduced
// to the IPTC-NAA record (resource 0x0404), ready to be written back as one APP13 payload. The
// other resources (a thumbnail of the unedited picture, paths, print and layer settings) are not
// for the copy. Nothing when there is no IPTC record or the resources are damaged before it.
std::optional<MetadataBlock> iptc_resources(std::span<const std::uint8_t> resources);

// A bare IPTC-NAA record (TIFF's IPTC tag) wrapped as that one resource.
MetadataBlock iptc_resource_of(std::span<const std::uint8_t> record);

}  // namespace lumeno::image
