/*
 * Turns a CSV sheet into one complete personality record per port, or into a list of reasons why
 * it cannot be used. apply_sheet works on text alone: it splits lines into cells, matches rows to
 * ports, lays each row over the base record and checks the result, gathering reasons as it goes.
 * apply_sheet_file does the reading and printing around it and changes the fleet's ports only when
 * nothing was refused. The two are tied by order: the radios stand in the order of the ports.
 */
#include "progradio/sheet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/text.h"
#include "exchange/checks.h"
#include "exchange/import.h"
#include "progradio/fleet.h"
#include "progradio/run.h"
#include "platform/file_util.h"
#include "platform/system_names.h"

namespace {

// One CSV line into cells: commas, double quotes around a cell, "" for a quote in one.
std::vector<std::string> csv_cells(std::string_view line) {
  // Starting with one empty cell keeps cells.back() valid from the first character. The text a,"b
  // ""c"", d" gives two cells: a, and b "c", d with its comma kept.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The carriage return goes too, so a sheet with CRLF line ends reads like one with plain newlines.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t first = 0;
  while (first < s.size() && (s[first] == ' ' || s[first] == '\t')) ++first;
  return s.substr(first);
}

// The sheet's short name of the unit identity, beside the field path persedit set takes.
constexpr const char* UNIT_COLUMN = "star_id";
constexpr const char* UNIT_PATH = "qx_star.id";

struct Row {
  int line = 0;
  std::vector<std::string> cells;
};

}  // namespace

Sheet apply_sheet(std::string_view csv, const PersonalityRecord& base,
                  const std::vector<std::string>& ports) {
  Sheet sheet;
  std::vector<std::string> header;
  std::vector<Row> rows;
  int line_number = 0;
  // With no newline left, find gives npos and min turns it into the size; at then becomes size + 1
  // and the loop ends. For "a\nb" (size 3), at runs 0, 2, 4.
  for (std::size_t at = 0; at <= csv.size();) {
    const std::size_t end = std::min(csv.find('\n', at), csv.size());
    const std::string line = trimmed(std::string(csv.substr(at, end - at)));
    // Blank lines are counted before they are skipped, so the numbers in the refusals match the
    // file.
    ++line_number;
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> cells = csv_cells(line);
    for (std::string& c : cells) c = trimmed(c);
    // The first line that is not blank is the header. csv_cells returns at least one cell, so
    // header cannot stay empty and take a second line.
    if (header.empty()) header = std::move(cells);
    else rows.push_back({line_number, std::move(cells)});
  }
  const auto port_column = std::find(header.begin(), header.end(), "port");
  if (port_column == header.end()) {
    sheet.refused.emplace_back("the sheet has no column port");
    return sheet;
  }
  const auto port_at = static_cast<std::size_t>(port_column - header.begin());
  for (std::string& column : header)
    if (column == UNIT_COLUMN) column = UNIT_PATH;
  // Tested after the renaming, so either spelling of the identity column counts.
  const bool sets_identity = std::find(header.begin(), header.end(), UNIT_PATH) != header.end();

  // One place per port, in the order of ports; an empty place means no row has been accepted for
  // that port yet.
  std::vector<std::optional<SheetRadio>> by_port(ports.size());
  std::vector<int> line_of(ports.size(), 0);
  for (const Row& row : rows) {
    const std::string where = text_printf("line %d", row.line);
    // The loop below indexes the row's cells by header position, so a row of another length must
    // not get that far.
    if (row.cells.size() != header.size()) {
      sheet.refused.push_back(text_printf("%s: %zu cells, the header has %zu", where.c_str(),
                                          row.cells.size(), header.size()));
      continue;
    }
    const std::string& port = row.cells[port_at];
    const auto found = std::find(ports.begin(), ports.end(), port);
    if (found == ports.end()) {
      sheet.refused.push_back(where + ": port " + port + " is not one of the ports given");
      continue;
    }
    const auto index = static_cast<std::size_t>(found - ports.begin());
    if (by_port[index]) {
      sheet.refused.push_back(text_printf("%s: port %s has a row already (line %d)", where.c_str(),
                                          port.c_str(), line_of[index]));
      continue;
    }
    // An empty cell makes no assignment: the base personality's value stays for that field.
    std::vector<std::string> assignments;
    for (std::size_t k = 0; k < header.size(); ++k)
      if (k != port_at && !row.cells[k].empty()) assignments.push_back(header[k] + "=" + row.cells[k]);
    SheetRadio radio{port, base};
    Reasons reasons = set_fields(radio.record, assignments);
    // The programmer's check runs only on a record whose assignments were all accepted.
    if (reasons.empty()) reasons = program_check(radio.record, "", std::nullopt);
    for (const std::string& r : reasons) sheet.refused.push_back(where + " (" + port + "): " + r);
    // Kept even when the row gave reasons, so the port is not also reported as having no row and
    // its identity still takes part in the comparison below.
    by_port[index] = std::move(radio);
    line_of[index] = row.line;
  }
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (!by_port[i]) sheet.refused.push_back(ports[i] + ": no row in the sheet");
  // A dispatcher tells the units apart by their identity.
  for (std::size_t i = 0; i < ports.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (by_port[i] && by_port[j] && by_port[i]->record.star_id == by_port[j]->record.star_id &&
          (sets_identity || (base.star_flags & STAR_ENABLED) != 0)) {
        // Each unit is reported once, against the first earlier port with its identity: if three
        // share 7, the second and the third both name the first.
        sheet.refused.push_back(text_printf("line %d (%s): unit identity %u is also that of %s (line %d)",
                                            line_of[i], ports[i].c_str(),
                                            unsigned{by_port[i]->record.star_id}, ports[j].c_str(), line_of[j]));
        break;
      }
  if (!sheet.refused.empty()) return sheet;
  // With nothing refused, every port has its row, so each optional holds a value.
  for (auto& radio : by_port) sheet.radios.push_back(std::move(*radio));
  return sheet;
}

std::string sheet_out_path(const std::string& directory, const std::string& port,
                           const std::string& personality_path) {
  std::string name(name_in_path(personality_path));
  // Only the last extension goes: fleet.v2.per becomes fleet.v2. A name whose only dot comes first
  // is left whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // The port part as a trace file names it: "x-ttyUSB0" from "x" and /dev/ttyUSB0.
  const std::string with_port = fleet_trace_path("x", port);
  // substr(2) drops the "x-" put in front above, leaving ttyUSB0.
  return path_in_folder(directory, with_port.substr(2) + "-" + name + ".per");
}

int apply_sheet_file(const ProgramRun& run, const std::string& sheet_path, const std::string& out_dir,
                     std::vector<FleetPort>& ports) {
  auto refuse = [&](const std::string& why, const std::vector<std::string>& reasons) {
    std::fprintf(run.err, "progradio: %s: not programmed: %s. No radio touched.\n",
                 name_for_line(run.personality_path).c_str(), why.c_str());
    for (const std::string& r : reasons) std::fprintf(run.err, "  %s\n", r.c_str());
    std::fflush(run.err);
    return EXIT_NOT_PROGRAMMED;
  };
  PersonalityRecord base{};
  if (const Reasons r = load_whole(run.personality_path, base); !r.empty()) return refuse("the personality cannot be read", r);
  std::ifstream in(sheet_path, std::ios::binary);
  if (!in) return refuse("the sheet " + sheet_path + " cannot be read", {});
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> names;
  for (const FleetPort& p : ports) names.push_back(p.name);
  Sheet sheet = apply_sheet(text, base, names);
  if (!sheet.refused.empty()) return refuse("the sheet " + sheet_path + " is refused", sheet.refused);
  // Reached only with a record for every port, so index i is the same port in both lists.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports[i].record = sheet.radios[i].record;
    if (!out_dir.empty()) ports[i].out_path = sheet_out_path(out_dir, ports[i].name, run.personality_path);
  }
  return -1;
}
