// Capture times: the EXIF date of the stored bytes through the image library's decoders, or the
// uploader's file time.
#include "capture_time.hpp"

#include <chrono>

#include "image/decode.hpp"
#include "image/exif.hpp"
#include "image/format.hpp"

namespace svc {
namespace {

std::optional<CaptureTime> exifCaptureTime(const std::filesystem::path& blob,
                                           const std::string& format) {
  const auto source = lumeno::image::format_from_name(format);
  // A HEIF's EXIF sits in the container, which only libheif reads, and it reads the whole file:
  // too much for a confirm. Such photos keep their file time.
  if (!source || *source == lumeno::image::SourceFormat::kHeif) return std::nullopt;
  // Opening the decoder reads the header and the EXIF block; no pixels are decoded.
  const auto opened = lumeno::image::decode_for_transform(blob.string(), *source);
  if (!opened || !opened->exif) return std::nullopt;
  const auto t = lumeno::image::exif_date_time_original(*opened->exif);
  if (!t) return std::nullopt;
  using namespace std::chrono;
  const auto day = sys_days(year_month_day(year(t->year), month(static_cast<unsigned>(t->month)),
                                           std::chrono::day(static_cast<unsigned>(t->day))));
  const auto clock =
      day + hours(t->hour) + minutes(t->minute) + seconds(t->second) + milliseconds(t->millisecond);
  const auto offset = minutes(t->offset_minutes.value_or(0));
  std::optional<std::int64_t> offsetMinutes;
  if (t->offset_minutes) offsetMinutes = *t->offset_minutes;
  return CaptureTime{duration_cast<milliseconds>((clock - offset).time_since_epoch()).count(),
                     offsetMinutes};
}

}  // namespace

std::optional<CaptureTime> readCaptureTime(const std::filesystem::path& blob,
                                           const std::optional<std::string>& format,
                                           std::optional<std::int64_t> fileModifiedAt) {
  if (format) {
    if (auto fromExif = exifCaptureTime(blob, *format)) return fromExif;
  }
  if (fileModifiedAt) return CaptureTime{*fileModifiedAt, std::int64_t{0}};
  return std::nullopt;
}

void recordCaptureTime(Database& db, const std::string& fileId, const std::filesystem::path& blob,
                       const std::optional<std::string>& format) {
  std::optional<std::int64_t> fileModifiedAt;
  {
    auto row = db.query("SELECT file_modified_at FROM files WHERE id = ?1", fileId);
    if (row.step() && !row.is_null(0)) fileModifiedAt = row.integer(0);
  }
  const auto taken = readCaptureTime(blob, format, fileModifiedAt);
  if (!taken) return;
  db.exec("UPDATE files SET taken_at = ?1, taken_offset = ?2 WHERE id = ?3", taken->atMs,
          taken->offsetMinutes, fileId);
}

}  // namespace svc
