// The flags that choose and run the programs, shared by the timed runs,
// verify and counters: the programs, the orders, the time limit of one run
// and where the programs come from; the processor they are pinned to and the
// seed of the rounds' order; and the number of processes run at once.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// The time limit of one run, in the seconds the flag takes.
std::string default_timeout_text();

// The flags' text as given, converted by selection_of once parsed.
struct SelectionText {
  std::string programs;
  std::string orders;
  std::string bin_dir; // empty: found from the driver's own folder
  std::string target;  // empty: the best installed level the CPU runs
  std::string timeout = default_timeout_text();
};

// -p and -n, which programs run at which orders; the options declared.
std::vector<CLI::Option*> add_program_options(CLI::App& app, SelectionText& text, const std::string& orders_help);
// --timeout: how long one run may take.
CLI::Option* add_timeout_option(CLI::App& app, SelectionText& text);
// Those, with --bin-dir and --target between them: where the programs come
// from.
void add_selection_options(CLI::App& app, SelectionText& text, const std::string& orders_help);

// The programs, orders and timeout add_program_options declared, parsed;
// the programs' folder left unset.
Selection chosen_programs(const SelectionText& text, const CLI::App& app);
// Those and the programs' folder.
Selection selection_of(const SelectionText& text, const CLI::App& app);

// The processor --pin names, checked against those the driver may run on;
// the default one without it; none with --no-pin.
std::optional<int> pinned_processor_of(const std::string& pin, bool no_pin);

// The seed --seed gives, none without it.
std::optional<std::uint64_t> seed_of(const std::string& seed);

// Declares --pin and --no-pin on the app, the texts they fill.
void add_pin_options(CLI::App& app, std::string& pin, bool& no_pin);

// Declares -j on `app`, taking its default from the processors the driver
// may run on; `what` names what runs at once.
void add_jobs_option(CLI::App& app, std::string& text, std::string_view what);

unsigned jobs_of(const std::string& text);

} // namespace loopwalk
