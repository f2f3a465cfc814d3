/*
 * Picks the writer for a format, writes its text to a stream and recognises earlier output by its
 * opening bytes. Those openings must change together with the writers, or persprint will refuse to
 * replace its own files without --force.
 */
#include "persprint/formats.h"

#include "exchange/export.h"
#include "persprint/report.h"

std::optional<ExportFormat> export_format(std::string_view name) {
  if (name == "text") return ExportFormat::text;
  if (name == "json") return ExportFormat::json;
  if (name == "csv") return ExportFormat::csv;
  return std::nullopt;
}

std::string export_text(ExportFormat format, const PersonalityRecord& record,
                        std::string_view personality_path, const std::tm& today) {
  switch (format) {
    case ExportFormat::json: return json_text(record, personality_path);
    case ExportFormat::csv: return csv_text(record);
    case ExportFormat::text: break;
  }
  return report_text(record, personality_path, today);
}

bool write_text(std::FILE* out, std::string_view text) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  // fwrite may only fill the buffer, so a full device can first show up at the flush.
  return written == text.size() && std::fflush(out) == 0 && !std::ferror(out);
}

bool looks_like_our_output(std::string_view head) {
  std::string csv_header;
  const auto& columns = csv_columns();
  for (std::size_t i = 0; i < columns.size() && i < 3; ++i) {
    if (i) csv_header += ',';
    csv_header += columns[i];
  }
  // The closing comma makes the third column name match whole, not as the start of a longer one.
  csv_header += ',';
  return head.starts_with("\nDate: ") || head.starts_with("\r\nDate: ") ||
         head.starts_with("{\n  \"personality\": ") || head.starts_with(csv_header);
}
