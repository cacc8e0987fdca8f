// The figures of a timed run: the table and the family ratios on a stream,
// and the same figures with their provenance as JSON and CSV.
#pragma once

#include "suite/measure.hpp"
#include "suite/provenance.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// A program's median wall time over that of its family's baseline at the
// same order; both rows passed.
struct Ratio {
  std::string_view family;
  std::string_view baseline;
  std::string_view program;
  std::int32_t order;
  double ratio;
};

std::vector<Ratio> family_ratios(const std::vector<Row>& rows);

// How the figures were taken.
struct RunDescription {
  std::string orders;           // the size class, or "list" for explicit orders
  int runs = 0;                 // counted runs per row
  int warmup_runs = 1;
  double timeout_seconds = 0;
  std::string bin_dir;
};

void print_table(std::ostream& out, const std::vector<Row>& rows);
void print_failures(std::ostream& out, const std::vector<Row>& rows);
void print_ratios(std::ostream& out, const std::vector<Row>& rows);

nlohmann::ordered_json to_json(const std::vector<Row>& rows, const Provenance& provenance,
                               const RunDescription& description);

// The JSON, indented; bytes of a program's output that are not UTF-8 are
// replaced, so that a broken program cannot make the file unreadable.
void write_json(std::ostream& out, const std::vector<Row>& rows, const Provenance& provenance,
                const RunDescription& description);

// One header line and one line per row; every row carries the provenance,
// so that CSV files of different builds can be concatenated.
void write_csv(std::ostream& out, const std::vector<Row>& rows, const Provenance& provenance);

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

} // namespace suite
