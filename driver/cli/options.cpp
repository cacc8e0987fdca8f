#include "driver/cli/options.hpp"

#include "driver/base/text.hpp"
#include "driver/cli/build_list_flags.hpp"
#include "driver/cli/compare_flags.hpp"
#include "driver/cli/counters_flags.hpp"
#include "driver/cli/export_flags.hpp"
#include "driver/cli/help_format.hpp"
#include "driver/cli/history_flags.hpp"
#include "driver/cli/limits_flags.hpp"
#include "driver/cli/report_flags.hpp"
#include "driver/cli/run_flags.hpp"
#include "driver/cli/values.hpp"
#include "driver/cli/verify_flags.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace loopwalk {

namespace {

// An option's name as the messages show it: its long name, else e.g. "FILES".
std::string name_of(const CLI::Option& option) { return option.get_name(); }

// The timed run's options reach no subcommand: given before one, they are
// refused rather than silently dropped.
void refuse_options_before(const CLI::App& app, const CLI::App& subcommand) {
  // The app's own list does not hold the subcommand's options, so `loopwalk --seed 1 history` is
  // refused here, while --version may stand before a subcommand.
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 0 && name_of(*option) != "--version") {
      throw OptionError(fmt::format("{}: given before the subcommand {}, where it is not read: put it after {}",
                                    name_of(*option), subcommand.get_name(), subcommand.get_name()));
    }
  }
}

// An empty value is a mistake, such as an unset variable in a script, and
// never stands for "not given".
void refuse_empty_values(const CLI::App& app) {
  std::vector<const CLI::App*> commands{&app};
  // Called without arguments, get_subcommands lists those that were parsed, so the options of
  // commands not chosen are not visited.
  for (const CLI::App* subcommand : app.get_subcommands()) {
    commands.push_back(subcommand);
  }
  const auto empty = [](const std::string& value) { return value.empty(); };
  for (const CLI::App* command : commands) {
    for (const CLI::Option* option : command->get_options()) {
      // A plain flag takes no value and has a minimum of 0, so it is passed over.
      const bool takes_a_value = option->get_type_size_min() > 0;
      if (takes_a_value && std::ranges::any_of(option->results(), empty)) {
        refuse(name_of(*option), "", "is empty: give a value");
      }
    }
  }
}

// "verify, counters, ... and help", as the help lists them.
std::string subcommand_names(CLI::App& app) {
  const std::vector<CLI::App*> subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  std::string names;
  for (std::size_t index = 0; index < subcommands.size(); ++index) {
    names += (index == 0 ? "" : index + 1 == subcommands.size() ? " and " : ", ") + subcommands[index]->get_name();
  }
  return names;
}

// A word the command line did not expect where a subcommand may stand is
// most likely a mistyped one: the diagnostic names them all.
OptionError unexpected_words(CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> words = app.remaining();
  if (app.get_subcommands().empty() && !words.empty() && !words.front().starts_with('-')) {
    return OptionError(fmt::format("{}: not a subcommand; the subcommands are {} (loopwalk help NAME shows one)",
                                   words.front(), subcommand_names(app)));
  }
  return OptionError(error.what());
}

// The help of `loopwalk help [SUBCOMMAND]`: the driver's, or the subcommand's.
Command print_help(CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    // Not app.help(), which shows the subcommand parsed: help itself.
    std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
    return HelpShown{0};
  }
  try {
    std::cout << app.get_subcommand(topic)->help(app.get_name());
    return HelpShown{0};
  } catch (const CLI::OptionNotFound&) {
    throw OptionError(fmt::format("help: {} is not a subcommand; the subcommands are {}", loopwalk::quoted(topic),
                                  subcommand_names(app)));
  }
}

} // namespace

// Each subcommand declares its flags as text; the one chosen converts them.
Command parse_command_line(int argc, const char* const* argv) {
  CLI::App app{"", "loopwalk"};
  // Before the subcommands, which take their parent's.
  app.formatter(std::make_shared<HelpFormat>(terminal_columns(STDOUT_FILENO)));
  bool version = false;
  app.add_flag("-V,--version", version, "print the version, then the revision, compiler, flags and target of this build");
  RunText run_text;
  add_run_options(app, run_text);
  VerifyText verify_text;
  CLI::App* verify = add_verify_command(app, verify_text);
  CountersText counters_text;
  CLI::App* counters = add_counters_command(app, counters_text);
  CompareText compare_text;
  CLI::App* compare = add_compare_command(app, compare_text);
  BuildsText builds_text;
  CLI::App* builds = add_builds_command(app, builds_text);
  ExportText export_text;
  CLI::App* export_app = add_export_command(app, export_text);
  HistoryText history_text;
  CLI::App* history = add_history_command(app, history_text);
  ReportText report_text;
  CLI::App* report_app = add_report_command(app, report_text);
  LimitsText limits_text;
  CLI::App* limits_app = add_limits_command(app, limits_text);
  std::string help_topic;
  CLI::App* help_app = app.add_subcommand("help", "Prints this help, or the help of the subcommand named.");
  help_app->add_option("SUBCOMMAND", help_topic, "the subcommand whose help to print");
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return HelpShown{app.exit(help)};
  } catch (const CLI::CallForAllHelp& help) {
    return HelpShown{app.exit(help)};
  } catch (const CLI::ExtrasError& error) {
    throw unexpected_words(app, error);
  } catch (const CLI::ParseError& error) {
    throw OptionError(error.what());
  }
  refuse_empty_values(app);
  for (const CLI::App* subcommand : app.get_subcommands()) {
    refuse_options_before(app, *subcommand);
  }
  if (version) {
    return ShowVersion{};
  }
  if (help_app->parsed()) {
    return print_help(app, help_topic);
  }
  if (verify->parsed()) {
    return verify_options_of(verify_text, *verify);
  }
  if (counters->parsed()) {
    return counters_options_of(counters_text, *counters);
  }
  if (compare->parsed()) {
    return std::visit([](auto&& options) -> Command { return options; }, compare_options_of(compare_text, *compare));
  }
  if (builds->parsed()) {
    return builds_options_of(builds_text);
  }
  if (export_app->parsed()) {
    return export_options_of(export_text);
  }
  if (history->parsed()) {
    return history_options_of(history_text, *history);
  }
  if (report_app->parsed()) {
    return report_options_of(report_text);
  }
  if (limits_app->parsed()) {
    return limits_options_of(limits_text, *limits_app);
  }
  return run_options_of(run_text, app);
}

} // namespace loopwalk
