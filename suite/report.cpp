/*
 * Presents the same rows in several forms: text tables and a failure list for reading, JSON and
 * CSV for further processing. The ratios to a family's baseline are not stored in the rows;
 * family_ratios computes them afresh from the wall medians, print_ratios lays them out as a grid,
 * and the JSON and CSV writers look them up row by row through ratio_of. Rows without timing stay
 * in the table and in both file formats, with the figures marked as absent, but take no part in
 * the ratios.
 */
#include "suite/report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace suite {

namespace {

// Finds the timed row of the family's baseline program at the same order, or null when the family
// has no baseline or that row has no timing. A failed baseline run at one order therefore removes
// the ratios of the whole family at that order, and only there. The baseline's own row finds
// itself if it is the first such row.
const Row* baseline_row(const std::vector<Row>& rows, const Row& row) {
  const ProgramInfo* baseline = baseline_of(row.job.program->family);
  if (baseline == nullptr) {
    return nullptr;
  }
  const auto found = std::ranges::find_if(rows, [&](const Row& candidate) {
    return candidate.job.program == baseline && candidate.job.order == row.job.order &&
           candidate.timing.has_value();
  });
  return found == rows.end() ? nullptr : &*found;
}

// `format` must take exactly one double; text beyond 63 characters is cut off.
std::string formatted(const char* format, double value) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

std::string order_text(const Job& job) { return job.order ? std::to_string(*job.order) : "-"; }

// The record as printed, without its surrounding blanks and line end, cut
// short when it is not a one-line record.
std::string shown_result(const std::string& output) {
  // Matches the width of the result column in print_table, so that a long output cannot push the
  // later columns out of line.
  constexpr std::size_t widest = 22;
  const std::size_t begin = output.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return "-";
  }
  std::string shown = output.substr(begin);
  if (!shown.empty() && shown.back() == '\n') {
    shown.pop_back();
  }
  const bool printable = std::ranges::all_of(
      shown, [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  if (shown.size() > widest || !printable) {
    // Quoting comes before cutting, so escapes count towards the width: 19 characters of quoted
    // text and "..." make 22. The closing quote is lost when the text is longer than that, and a
    // short text with unprintable bytes gets the dots too.
    shown = quoted_text(shown).substr(0, widest - 3) + "...";
  }
  return shown;
}

double mebibytes(long kib) { return static_cast<double>(kib) / 1024.0; }

// A row without an order compares unequal to any ratio's order, so it gets no value, like a row
// whose baseline is missing.
std::optional<double> ratio_of(const std::vector<Ratio>& ratios, const Row& row) {
  const auto found = std::ranges::find_if(ratios, [&](const Ratio& ratio) {
    return ratio.program == row.job.program->name && row.job.order == ratio.order;
  });
  return found == ratios.end() ? std::nullopt : std::optional<double>(found->ratio);
}

nlohmann::ordered_json spread_json(const Spread& spread) {
  // The library reads a list of pairs that start with a string as an object, not as an array of
  // arrays.
  return {{"median", spread.median}, {"min", spread.min}, {"max", spread.max}};
}

} // namespace

// One ratio per timed row with an order and a timed baseline, in the order of the rows. A median
// of 0.5 s against a baseline of 2 s gives 0.25; the baseline program itself gives 1. The search
// for the baseline scans all rows again for each row, so the cost grows with the square of their
// number.
std::vector<Ratio> family_ratios(const std::vector<Row>& rows) {
  std::vector<Ratio> ratios;
  for (const Row& row : rows) {
    if (!row.timing || !row.job.order) {
      continue;
    }
    if (const Row* base = baseline_row(rows, row); base != nullptr) {
      ratios.push_back({row.job.program->family, base->job.program->name, row.job.program->name,
                        *row.job.order, row.timing->wall.median / base->timing->wall.median});
    }
  }
  return ratios;
}

void print_table(std::ostream& out, const std::vector<Row>& rows) {
  std::array<char, 256> line{};
  std::snprintf(line.data(), line.size(), "%-18s %5s  %-22s %-5s %9s %9s %9s %9s %9s %9s\n",
                "program", "order", "result", "check", "median s", "min s", "max s", "user s",
                "sys s", "peak MiB");
  out << line.data();
  for (const Row& row : rows) {
    // The check comes in two widths: "ok" is padded to the five columns of the heading when
    // figures follow, while rows that passed without being timed, or failed, end right there.
    std::snprintf(line.data(), line.size(), "%-18s %5s  %-22s %s", row.job.program->name.data(),
                  order_text(row.job).c_str(), shown_result(row.output).c_str(),
                  row.timing ? "ok   " : row.passed() ? "ok" : "FAIL");
    out << line.data();
    if (row.timing) {
      const Timing& t = *row.timing;
      std::snprintf(line.data(), line.size(), " %9.4f %9.4f %9.4f %9.4f %9.4f %9.1f", t.wall.median,
                    t.wall.min, t.wall.max, t.user.median, t.system.median,
                    mebibytes(t.peak_rss_kib));
      out << line.data();
    }
    out << '\n';
  }
}

void print_failures(std::ostream& out, const std::vector<Row>& rows) {
  const auto failed = std::ranges::count_if(rows, [](const Row& row) { return !row.passed(); });
  if (failed == 0) {
    out << "All " << rows.size() << " rows printed the expected record.\n";
    return;
  }
  out << failed << " of " << rows.size() << " rows failed:\n";
  for (const Row& row : rows) {
    if (!row.passed()) {
      out << "  " << row.job.program->name << ' ' << order_text(row.job) << ": " << row.failure
          << '\n';
    }
  }
}

void print_ratios(std::ostream& out, const std::vector<Row>& rows) {
  const std::vector<Ratio> ratios = family_ratios(rows);
  if (ratios.empty()) {
    return;
  }
  out << "\nMedian wall time relative to the family's direct-order program (below 1 is faster):\n";
  std::vector<std::string_view> families;
  for (const Ratio& ratio : ratios) {
    if (std::ranges::find(families, ratio.family) == families.end()) {
      families.push_back(ratio.family);
    }
  }
  std::array<char, 64> cell{};
  for (const std::string_view family : families) {
    // A set, so the columns run in ascending order whatever the order of the rows; programs are
    // kept in a vector instead, in order of first appearance.
    std::set<std::int32_t> orders;
    std::vector<std::string_view> programs;
    std::map<std::pair<std::string_view, std::int32_t>, double> by_cell;
    std::string_view baseline;
    for (const Ratio& ratio : ratios) {
      if (ratio.family != family) {
        continue;
      }
      // Assigned again for each ratio of the family, but to the same name, since baseline_row
      // picks the baseline by family alone.
      baseline = ratio.baseline;
      orders.insert(ratio.order);
      if (std::ranges::find(programs, ratio.program) == programs.end()) {
        programs.push_back(ratio.program);
      }
      // Keyed by program and order because not all programs need have a ratio at all orders. If a
      // pair occurs twice, the later ratio is shown.
      by_cell[{ratio.program, ratio.order}] = ratio.ratio;
    }
    out << '\n' << family << " family, relative to " << baseline << '\n';
    std::snprintf(cell.data(), cell.size(), "  %-18s", "program \\ order");
    out << cell.data();
    for (const std::int32_t order : orders) {
      std::snprintf(cell.data(), cell.size(), " %7d", order);
      out << cell.data();
    }
    out << '\n';
    for (const std::string_view program : programs) {
      std::snprintf(cell.data(), cell.size(), "  %-18s", std::string(program).c_str());
      out << cell.data();
      for (const std::int32_t order : orders) {
        const auto found = by_cell.find({program, order});
        // Headings, figures and the dash for a missing cell share a width of eight characters;
        // change one and the others must follow.
        out << (found == by_cell.end() ? std::string("       -") : formatted(" %7.2f", found->second));
      }
      out << '\n';
    }
  }
}

// ordered_json keeps keys in the order of insertion, so the sequence of assignments here is the
// sequence in the file.
nlohmann::ordered_json to_json(const std::vector<Row>& rows, const Provenance& provenance,
                               const RunDescription& description) {
  nlohmann::ordered_json json;
  json["suite"] = "loopwalk";
  json["format"] = 1;
  json["build"] = {{"compiler", provenance.compiler},
                   {"compiler_version", provenance.compiler_version},
                   {"build_type", provenance.build_type},
                   {"walk", provenance.walk},
                   {"target", provenance.target},
                   {"target_choice", provenance.target_choice},
                   {"flags", provenance.flags},
                   {"revision", provenance.revision}};
  json["machine"] = {
      {"cpu_model", provenance.cpu_model}, {"cores", provenance.cores}, {"os", provenance.os}};
  json["date"] = provenance.date;
  json["settings"] = {{"orders", description.orders},
                      {"runs", description.runs},
                      {"warmup_runs", description.warmup_runs},
                      {"timeout_seconds", description.timeout_seconds},
                      {"bin_dir", description.bin_dir}};
  const std::vector<Ratio> ratios = family_ratios(rows);
  // Made an array explicitly, so that an empty set of rows is written as [] and not as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Row& row : rows) {
    nlohmann::ordered_json entry;
    entry["program"] = row.job.program->name;
    entry["family"] = row.job.program->family;
    // A missing order becomes null, so the key is there in any case; the ratio below is treated
    // the same way.
    entry["order"] = row.job.order ? nlohmann::ordered_json(*row.job.order) : nullptr;
    entry["check"] = row.passed() ? "ok" : "failed";
    entry["reason"] = row.failure;
    entry["output"] = row.output;
    entry["expected"] = row.expected;
    if (row.timing) {
      entry["runs"] = row.timing->runs;
      entry["wall_seconds"] = spread_json(row.timing->wall);
      entry["user_seconds"] = spread_json(row.timing->user);
      entry["system_seconds"] = spread_json(row.timing->system);
      entry["peak_rss_kib"] = row.timing->peak_rss_kib;
    } else {
      // Rows without timing have 0 runs and no keys for seconds or peak memory, so a reader must
      // test for those before using them.
      entry["runs"] = 0;
    }
    const std::optional<double> ratio = ratio_of(ratios, row);
    entry["ratio_to_baseline"] = ratio ? nlohmann::ordered_json(*ratio) : nullptr;
    list.push_back(std::move(entry));
  }
  json["rows"] = std::move(list);
  json["failed_rows"] = std::ranges::count_if(rows, [](const Row& row) { return !row.passed(); });
  return json;
}

void write_json(std::ostream& out, const std::vector<Row>& rows, const Provenance& provenance,
                const RunDescription& description) {
  // The output of a faulty program may hold bytes that are not valid UTF-8. The library's default
  // is to throw on them, which would lose the whole report; `replace` writes a replacement
  // character instead. The `false` leaves valid non-ASCII text unescaped.
  out << to_json(rows, provenance, description)
             .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
      << '\n';
}

// Quotes a field only if it holds a comma, a quote or a line break: 12.2.0 stays bare, while a,b
// becomes "a,b". Recorded output often ends in a newline, so a field may span lines and the file
// must be read with a CSV parser, not line by line.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
    return std::string(text);
  }
  return doubling_quotes(text, '"');
}

// Writes one record per row and repeats the build and machine in each, so that files from several
// builds can be joined without losing track of their origin. The fields are pushed by position and
// must match the 31 names of the heading in number and order.
void write_csv(std::ostream& out, const std::vector<Row>& rows, const Provenance& provenance) {
  out << "program,family,order,check,reason,output,expected,runs,"
         "wall_median_s,wall_min_s,wall_max_s,user_median_s,user_min_s,user_max_s,"
         "system_median_s,system_min_s,system_max_s,peak_rss_kib,ratio_to_baseline,"
         "compiler,compiler_version,build_type,walk,target,target_choice,flags,revision,cpu_model,cores,os,date\n";
  const std::vector<Ratio> ratios = family_ratios(rows);
  // Six decimals resolve a microsecond; the JSON keeps more digits of the same figures.
  const auto number = [](double value) { return formatted("%.6f", value); };
  for (const Row& row : rows) {
    std::vector<std::string> fields{std::string(row.job.program->name),
                                    std::string(row.job.program->family),
                                    row.job.order ? std::to_string(*row.job.order) : "",
                                    row.passed() ? "ok" : "failed",
                                    row.failure,
                                    row.output,
                                    row.expected};
    if (row.timing) {
      const Timing& t = *row.timing;
      fields.push_back(std::to_string(t.runs));
      // The heading lists wall, user and system in this order, each as median, min, max.
      for (const Spread* spread : {&t.wall, &t.user, &t.system}) {
        fields.push_back(number(spread->median));
        fields.push_back(number(spread->min));
        fields.push_back(number(spread->max));
      }
      fields.push_back(std::to_string(t.peak_rss_kib));
    } else {
      fields.emplace_back("0");
      // Stands in for the nine spread figures and the peak memory, so that the ratio and the build
      // columns stay in place for rows without timing.
      fields.insert(fields.end(), 10, "");
    }
    const std::optional<double> ratio = ratio_of(ratios, row);
    fields.push_back(ratio ? number(*ratio) : "");
    for (const std::string* text : {&provenance.compiler, &provenance.compiler_version,
                                    &provenance.build_type, &provenance.walk, &provenance.target,
                                    &provenance.target_choice, &provenance.flags,
                                    &provenance.revision, &provenance.cpu_model}) {
      fields.push_back(*text);
    }
    fields.push_back(std::to_string(provenance.cores));
    fields.push_back(provenance.os);
    fields.push_back(provenance.date);
    for (std::size_t index = 0; index < fields.size(); ++index) {
      out << (index == 0 ? "" : ",") << csv_field(fields[index]);
    }
    out << '\n';
  }
}

} // namespace suite
