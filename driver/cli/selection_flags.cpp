/*
 * Declares the flags that pick programs, orders, folder, processor, seed and job count, and
 * converts their text once the command line is parsed. The add_ functions bind CLI11 options to
 * strings owned by the caller, so those strings must outlive the parse. Conversion runs
 * afterwards, in selection_of, pinned_processor_of, seed_of and jobs_of, which use the checks of
 * values.hpp and so report a bad value as an OptionError naming its flag. Defaults that are worked
 * out, such as the job count, are written into the bound text and take the same path as a value
 * the user typed.
 */
#include "driver/cli/selection_flags.hpp"

#include "driver/cli/values.hpp"
#include "driver/measures/affinity.hpp"
#include "driver/programs/install_layout.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <sched.h>

namespace loopwalk {

namespace {

// Used by both the help of -j and the check in jobs_of, so the range shown is the range enforced.
constexpr std::int64_t most_workers = 1024;

// Starts a new heading when the family differs from the previous program's, so a family gets a
// single heading only while its programs stand next to each other in all_programs().
std::string program_help() {
  std::string text = "programs or families, comma-separated (default: all):";
  std::string_view family;
  for (const ProgramInfo& program : all_programs()) {
    if (program.family != family) {
      family = program.family;
      text += "\n  " + std::string(family) + ":";
    }
    text += " " + std::string(program.name);
  }
  return text;
}

} // namespace

// Prints the bare count without a unit, so default_run_timeout has to be held in seconds for
// --timeout to read it back correctly.
std::string default_timeout_text() { return std::to_string(default_run_timeout.count()); }

std::vector<CLI::Option*> add_program_options(CLI::App& app, SelectionText& text, const std::string& orders_help) {
  return {app.add_option("-p,--programs", text.programs, program_help())->type_name("NAMES"),
          app.add_option("-n,--orders", text.orders, orders_help)->type_name("LIST")};
}

// The help quotes text.timeout as it stands at this call, so the default must already be in place.
CLI::Option* add_timeout_option(CLI::App& app, SelectionText& text) {
  return app
      .add_option("--timeout", text.timeout,
                  fmt::format("seconds one run may take before it is killed and its row fails, from {} to {} "
                              "(default: {})",
                              shortest_timeout_seconds, longest_timeout_seconds, text.timeout))
      ->type_name("SECONDS");
}

void add_selection_options(CLI::App& app, SelectionText& text, const std::string& orders_help) {
  add_program_options(app, text, orders_help);
  CLI::Option* bin_dir =
      app.add_option("--bin-dir", text.bin_dir,
                     "folder the programs are taken from (default: beside the driver in its build "
                     "tree, or the installed level folder that --target chooses)")
          ->type_name("DIR");
  // Declared after --bin-dir because excludes needs that option's pointer. CLI11 then rejects a
  // command line with both, which lets selection_of tell from bin_dir alone which flag an error
  // belongs to.
  app.add_option("--target", text.target,
                 "instruction-set level of the installed programs to run, e.g. x86-64 or "
                 "x86-64-v3 (default: the highest installed level this CPU supports)")
      ->type_name("LEVEL")
      ->excludes(bin_dir);
  add_timeout_option(app, text);
}

Selection chosen_programs(const SelectionText& text, const CLI::App& app) {
  Selection selection;
  selection.programs = parse_programs("--programs", text.programs);
  // Asks whether the flag was given, not whether its text is empty, so orders stay unset without
  // it. CLI11's count throws for an option the app does not have, so `app` must be the one the
  // flags were declared on.
  if (app.count("--orders") > 0) {
    selection.orders = parse_orders("--orders", text.orders);
  }
  selection.timeout = parse_timeout("--timeout", text.timeout);
  return selection;
}

Selection selection_of(const SelectionText& text, const CLI::App& app) {
  Selection selection = chosen_programs(text, app);
  auto source = program_source(text.bin_dir, text.target);
  if (const auto* error = std::get_if<std::string>(&source)) {
    // With neither flag given, bin_dir is empty and the error is reported under --target.
    throw OptionError(fmt::format("{}: {}", text.bin_dir.empty() ? "--target" : "--bin-dir", *error));
  }
  auto& programs = std::get<ProgramSource>(source);
  selection.bin_dir = std::move(programs.folder);
  selection.level = std::move(programs.target);
  selection.level_choice = std::move(programs.choice);
  selection.known_build = programs.known_build;
  return selection;
}

std::optional<int> pinned_processor_of(const std::string& pin, bool no_pin) {
  if (no_pin) {
    return std::nullopt;
  }
  const std::vector<int> allowed = allowed_processors();
  if (pin.empty()) {
    return default_pinned_processor(allowed);
  }
  // CPU_SETSIZE - 1 is the highest processor number a cpu_set_t can hold; the bound also keeps the
  // cast to int lossless.
  const int cpu = static_cast<int>(parse_integer("--pin", pin, 0, CPU_SETSIZE - 1));
  // A number in range may still be closed to this process: with 0 to 3 allowed, --pin 5 passes the
  // check above and is refused here.
  if (std::ranges::find(allowed, cpu) == allowed.end()) {
    refuse("--pin", pin,
           fmt::format("is not among the processors this driver may run on ({})", processor_list(allowed)));
  }
  return cpu;
}

std::optional<std::uint64_t> seed_of(const std::string& seed) {
  if (seed.empty()) {
    return std::nullopt;
  }
  // The upper bound is the signed maximum because parse_integer returns a signed value; starting
  // at 0 keeps the cast from wrapping.
  return static_cast<std::uint64_t>(parse_integer("--seed", seed, 0, std::numeric_limits<std::int64_t>::max()));
}

void add_pin_options(CLI::App& app, std::string& pin, bool& no_pin) {
  app.add_option("--pin", pin,
                 "run the driver and every program on this processor only, and record it (default: the "
                 "last processor this driver may run on, which taskset narrows)")
      ->type_name("CPU");
  // CLI11 looks "--pin" up by name here, so --pin has to be declared first.
  app.add_flag("--no-pin", no_pin,
               "let the programs run on any processor the driver may run on, and record that")
      ->excludes("--pin");
}

void add_jobs_option(CLI::App& app, std::string& text, std::string_view what) {
  // Overwrites whatever the caller's text held, then serves as both the default value and the
  // number quoted in the help.
  text = std::to_string(allowed_processors().size());
  app.add_option("-j,--jobs", text,
                 fmt::format("{} run at once, 1 to {} (default: the processors this driver may "
                             "run on, {})",
                             what, most_workers, text))
      ->type_name("N");
}

unsigned jobs_of(const std::string& text) {
  return static_cast<unsigned>(parse_integer("--jobs", text, 1, most_workers));
}

} // namespace loopwalk
