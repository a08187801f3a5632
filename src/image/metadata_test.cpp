// The XMP and IPTC readers on hand-made blocks, and every format's decoder handing them over.
#include "image/metadata.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "image/decode.hpp"
#include "image/fixtures.hpp"
#include "image/format.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;

Bytes bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string text(const Bytes& b) {
  return {b.begin(), b.end()};
}

// One Photoshop image resource: "8BIM", the id, a Pascal name padded to even, size, data padded.
Bytes resource(std::uint16_t id, std::string_view name, const Bytes& data) {
  Bytes out = {'8',
               'B',
               'I',
               'M',
               static_cast<std::uint8_t>(id >> 8),
               static_cast<std::uint8_t>(id & 0xFF),
               static_cast<std::uint8_t>(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  // The length byte counts towards the even total: "ab" makes 3 bytes and gets a zero, "thumb"
  // makes 6 and gets none, and an empty name still takes 2.
  if ((name.size() + 1) % 2 != 0) out.push_back(0);
  for (const int shift : {24, 16, 8, 0}) {
    out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  }
  out.insert(out.end(), data.begin(), data.end());
  // The padding byte is not part of the size written above, so a reader has to step over it by
  // itself, as iptc_resources does with size & 1.
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

// An IPTC-NAA record: 2:120 caption and 2:116 copyright notice.
const Bytes kRecord = [] {
  Bytes r;
  // The first pair spells out its type, and the bare braces of the second are read as the same
  // one.
  for (const auto& [tag, value] : {std::pair<std::uint8_t, std::string_view>{120, "Harbour, dawn"},
                                   {116, "(c) A. Photographer"}}) {
    // The value's length is two bytes, high byte first. The high byte is fixed at 0, so a value
    // must stay under 256 bytes. With 13 and 19 bytes of text the record comes to 42, an even size
    // that needs no padding as a resource.
    r.insert(r.end(), {0x1C, 2, tag, 0, static_cast<std::uint8_t>(value.size())});
    r.insert(r.end(), value.begin(), value.end());
  }
  return r;
}();

constexpr std::string_view kPacket =
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description tiff:Orientation="6" )"
    R"(dc:rights="(c) A. Photographer"><dc:description>Harbour, dawn</dc:description>)"
    R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";

TEST(Metadata, XmpPacketsAndTheirOrientation) {
  // The explicit length keeps the closing zero byte, which a string_view made from the literal
  // alone would drop; the header is 28 characters and that zero.
  const Bytes header = bytes({"http://ns.adobe.com/xap/1.0/\0", 29});
  Bytes app1 = header;
  app1.insert(app1.end(), kPacket.begin(), kPacket.end());
  EXPECT_EQ(xmp_from_app1(app1), bytes(kPacket));
  // A header with no packet behind it counts as no XMP: the payload has to be longer than 29
  // bytes.
  EXPECT_EQ(xmp_from_app1(header), std::nullopt);
  Bytes extended = bytes({"http://ns.adobe.com/xmp/extension/\0", 35});
  extended.insert(extended.end(), kPacket.begin(), kPacket.end());
  EXPECT_EQ(xmp_from_app1(extended), std::nullopt);
  // At 10 bytes this payload is turned away by its length, before any bytes are compared.
  EXPECT_EQ(xmp_from_app1(bytes({"Exif\0\0II*\0", 10})), std::nullopt);

  // Each output is as long as its input, since one digit replaces another. "16" fails for having
  // two digits and "9" for its range, while in OrientationX the X stands where = or > is expected.
  // In the element form the closing tag holds the name too and is skipped for its slash.
  const struct {
    std::string_view in, out;
  } cases[] = {
      {R"(<d tiff:Orientation="6"/>)", R"(<d tiff:Orientation="1"/>)"},
      {"<d tiff:Orientation = '8' />", "<d tiff:Orientation = '1' />"},
      {"<tiff:Orientation> 3 </tiff:Orientation>", "<tiff:Orientation> 1 </tiff:Orientation>"},
      {R"(<a tiff:Orientation="5"/><b tiff:Orientation="7"/>)",
       R"(<a tiff:Orientation="1"/><b tiff:Orientation="1"/>)"},
      // Left alone: no orientation value, another name, a cut-off packet.
      {R"(<d tiff:Orientation="9"/>)", R"(<d tiff:Orientation="9"/>)"},
      {R"(<d tiff:Orientation="16"/>)", R"(<d tiff:Orientation="16"/>)"},
      {R"(<d tiff:OrientationX="6"/>)", R"(<d tiff:OrientationX="6"/>)"},
      {R"(<d tiff:Orientation="6)", R"(<d tiff:Orientation="6)"},
      {"tiff:Orientation", "tiff:Orientation"},
  };
  for (const auto& c : cases) {
    Bytes packet = bytes(c.in);
    normalise_xmp(packet);
    EXPECT_EQ(text(packet), c.out) << c.in;
  }
}

TEST(Metadata, OnlyTheIptcRecordLeavesPhotoshopsResources) {
  // The odd length makes the reader step over a padding byte to find the resource that follows: 16
  // bytes of header, 301 of data and 1 of padding put it at 318.
  const Bytes thumbnail(301, 0xAB);  // resource 0x040C: a JPEG of the picture before editing
  const Bytes wanted = resource(0x0404, "", kRecord);
  Bytes both = resource(0x040C, "thumb", thumbnail);
  // The name "ab" must not survive: the result is built anew with an empty name, so it equals
  // `wanted` and not these bytes.
  const Bytes iptc = resource(0x0404, "ab", kRecord);
  both.insert(both.end(), iptc.begin(), iptc.end());
  EXPECT_EQ(iptc_resources(both), wanted);
  EXPECT_EQ(iptc_resources(resource(0x0404, "", kRecord)), wanted);
  EXPECT_EQ(iptc_resource_of(kRecord), wanted);

  Bytes cut = both;
  // The missing 4 bytes come out of the IPTC data itself: its size says 42 and only 38 are left.
  cut.resize(both.size() - 4);
  Bytes foreign = both;
  foreign[0] = 'X';
  Bytes oversized = resource(0x040C, "", thumbnail);
  // With an empty name the size stands in bytes 8 to 11, so this turns 301 into 0x7F012D. The
  // intact IPTC resource appended next must stay unfound, because nothing after a damaged size can
  // be located.
  oversized[9] = 0x7F;  // a size far past the end
  oversized.insert(oversized.end(), iptc.begin(), iptc.end());
  for (const auto& [what, block] :
       {std::pair{"no IPTC record", resource(0x040C, "", thumbnail)}, std::pair{"cut short", cut},
        std::pair{"another signature", foreign}, std::pair{"a size past the end", oversized},
        std::pair{"nothing", Bytes{}}}) {
    EXPECT_EQ(iptc_resources(block), std::nullopt) << what;
  }
}

TEST(Metadata, EveryFormatHandsOverXmpAndIptc) {
  const auto dir = testing::temp_dir("MetadataFormats");
  const auto img = testing::make_image(16, 8, testing::photo_like);
  const Bytes packet = bytes(kPacket);
  Bytes normalised = packet;
  normalise_xmp(normalised);
  // Were the two packets equal, the comparisons at the end would pass even for a decoder that
  // never resets the orientation.
  ASSERT_NE(normalised, packet);

  testing::JpegOptions jpeg;
  Bytes app1 = bytes({"http://ns.adobe.com/xap/1.0/\0", 29});
  app1.insert(app1.end(), packet.begin(), packet.end());
  Bytes app13 = bytes({"Photoshop 3.0\0", 14});
  const Bytes iptc = resource(0x0404, "", kRecord);
  app13.insert(app13.end(), iptc.begin(), iptc.end());
  jpeg.segments = {{0xE1, app1}, {0xED, app13}};
  testing::write_jpeg(dir / "a.jpg", img, jpeg);
  testing::write_png(dir / "a.png", img, PNG_COLOR_TYPE_RGB, {.xmp = packet});
  testing::WebPOptions webp;
  webp.xmp = packet;
  testing::write_webp(dir / "a.webp", img, webp);
  testing::TiffOptions tiff;
  tiff.xmp = packet;
  // TIFF is given the bare record, yet the same wrapped resource is expected from it as from the
  // JPEG.
  tiff.iptc = kRecord;
  testing::write_tiff(dir / "a.tif", img, tiff);

  // The flag says whether IPTC is expected; the PNG and WebP files are written with XMP alone, so
  // theirs must come back empty.
  std::vector<std::pair<const char*, bool>> cases = {
      {"a.jpg", true}, {"a.png", false}, {"a.webp", false}, {"a.tif", true}};
  if (testing::heic_encoder_available()) {
    testing::write_heic(dir / "a.heic", img, std::nullopt, nullptr, 0, nullptr, &packet);
    cases.emplace_back("a.heic", false);
  }
  for (const auto& [name, with_iptc] : cases) {
    const auto path = (dir / name).string();
    auto source = decode_for_transform(path, *source_format(path));
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->xmp, normalised) << name;
    EXPECT_EQ(source->iptc, with_iptc ? std::optional(iptc) : std::nullopt) << name;
  }
}

}  // namespace
}  // namespace lumeno::image
