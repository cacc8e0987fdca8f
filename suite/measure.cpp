/*
 * Runs one job as a child process, compares what it printed with the expected record, and puts the
 * verdict and times into a row. A single check and a timed measurement share the same path: build
 * the row, run the program, ask for a fault. The first fault found becomes the reason in the row,
 * and an empty reason means that the job passed. The quoting helpers make foreign output fit on
 * one line of a report.
 */
#include "suite/measure.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace suite {

// Needs at least one value. The copy is sorted in place: 3, 1, 2 give the median 2, while 4, 1, 3,
// 2 give the mean of the middle two, 2.5.
Spread spread_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  const double median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
  return {median, values.front(), values.back()};
}

std::string input_for(const Job& job) {
  return job.order ? std::to_string(*job.order) + "\n" : std::string{};
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default:
      // The cast matters where char is signed: a byte such as 0xe9 would otherwise be negative and
      // print with extra digits.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
        std::array<char, 8> code{};
        std::snprintf(code.data(), code.size(), "\\x%02x", static_cast<unsigned char>(c));
        out += code.data();
      } else {
        out += c;
      }
    }
  }
  return out + "\"";
}

// With a single quote as the mark, it's becomes 'it''s'.
std::string doubling_quotes(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (const char c : text) {
    quoted += c;
    if (c == quote) {
      quoted += quote;
    }
  }
  return quoted + quote;
}

namespace {

// The first line of a diagnostic, for a one-line reason.
std::string_view first_line(std::string_view text) {
  // Without a newline, find gives npos and the whole text is returned. The view is valid only as
  // long as the text it came from.
  return text.substr(0, text.find('\n'));
}

// "11 (Segmentation fault)". Rows are checked on several threads at once, so
// this takes glibc's fixed description rather than strsignal's shared buffer.
std::string signal_text(int number) {
  const char* description = ::sigdescr_np(number);
  return std::to_string(number) +
         (description != nullptr ? " (" + std::string(description) + ")" : std::string{});
}

} // namespace

std::optional<std::string> fault_of(const ProcessResult& run, std::string_view expected,
                                    std::chrono::milliseconds timeout) {
  if (!run.started) {
    return run.start_error;
  }
  // Tested before the signal, so a run that has both marks is reported as a timeout.
  if (run.timed_out) {
    std::array<char, 32> limit{};
    // Drops needless zeros: 1500 ms reads as 1.5 and 60000 ms as 60.
    std::snprintf(limit.data(), limit.size(), "%g", static_cast<double>(timeout.count()) / 1000.0);
    return "timed out: still running after " + std::string(limit.data()) + " s";
  }
  if (run.signal != 0) {
    return "crashed: killed by signal " + signal_text(run.signal);
  }
  if (!run.exited || run.exit_status != 0) {
    std::string reason = "exit status " + std::to_string(run.exit_status);
    if (!run.err.empty()) {
      reason += ": " + std::string(first_line(run.err));
    }
    return reason;
  }
  // Output on standard error counts as a fault even with exit status 0.
  if (!run.err.empty()) {
    return "wrote to standard error: " + quoted_text(first_line(run.err));
  }
  // The comparison is exact, so a differing blank or line end fails too.
  if (run.out != expected) {
    return "wrong record: printed " + quoted_text(run.out) + ", expected " + quoted_text(expected);
  }
  return std::nullopt;
}

namespace {

ProcessResult run_job(const Job& job, const std::filesystem::path& bin_dir,
                      std::chrono::milliseconds timeout) {
  ProcessOptions options;
  options.input = input_for(job);
  options.timeout = timeout;
  return run_process(bin_dir / job.program->name, options);
}

Row row_for(const Job& job) {
  return {job, {}, expected_output(*job.program, job.order.value_or(0)), {}, std::nullopt};
}

} // namespace

Row check_once(const Job& job, const std::filesystem::path& bin_dir,
               std::chrono::milliseconds timeout) {
  Row row = row_for(job);
  const ProcessResult run = run_job(job, bin_dir, timeout);
  row.output = run.out;
  row.failure = fault_of(run, row.expected, timeout).value_or("");
  return row;
}

Row measure(const Job& job, const MeasureSettings& settings, const RunObserver& observe) {
  Row row = row_for(job);
  std::vector<double> wall;
  std::vector<double> user;
  std::vector<double> system;
  long peak_rss_kib = 0;
  // Run 0 is checked but not timed, so 3 runs start the program 4 times. With 0 runs the job is
  // only checked.
  for (int run = 0; run <= settings.runs; ++run) {
    observe(run, settings.runs);
    const ProcessResult result = run_job(job, settings.bin_dir, settings.timeout);
    row.output = result.out;
    if (const auto fault = fault_of(result, row.expected, settings.timeout)) {
      row.failure = run == 0 ? *fault : "run " + std::to_string(run) + ": " + *fault;
      // Leaves the timing unset, so times from the good runs before a fault are not reported.
      return row;
    }
    if (run > 0) {
      wall.push_back(result.wall_seconds);
      user.push_back(result.user_seconds);
      system.push_back(result.system_seconds);
      // Memory keeps the highest peak of the timed runs, not a median.
      peak_rss_kib = std::max(peak_rss_kib, result.peak_rss_kib);
    }
  }
  // Guards spread_of, which must not get an empty list.
  if (settings.runs > 0) {
    row.timing = Timing{settings.runs, spread_of(wall), spread_of(user), spread_of(system),
                        peak_rss_kib};
  }
  return row;
}

} // namespace suite
