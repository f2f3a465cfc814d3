// The forms persprint writes: the text report, or the JSON and CSV forms of the record.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/personality.h"

enum class ExportFormat { text, json, csv };

// "text", "json" or "csv"; nullopt for any other name.
std::optional<ExportFormat> export_format(std::string_view name);

// The whole output in `format`: the text report (dated `today`), the JSON record or the CSV.
std::string export_text(ExportFormat format, const PersonalityRecord& record,
                        std::string_view personality_path, const std::tm& today);

// Writes `text` to `out` and flushes it. False on a write error.
bool write_text(std::FILE* out, std::string_view text);

// Whether a file that begins with `head` (its first bytes, up to a few hundred) is output of
// this program in any format: a report, a JSON record, a CSV channel list. Only such a file
// is replaced without --force, so that "persprint a.per b.per" cannot destroy b.per.
bool looks_like_our_output(std::string_view head);
