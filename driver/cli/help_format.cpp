/*
 * Lays out CLI11's help with each name on a line of its own and the wrapped description indented
 * below it. make_option() adds notes drawn from the option's own excludes and needs, so a
 * restriction declared with a flag shows in the help without being written into its description.
 */
#include "driver/cli/help_format.hpp"

#include "driver/base/text.hpp"

#include <algorithm>

namespace loopwalk {

namespace {

// Descriptions sit under their option's name, indented as man pages do.
constexpr std::size_t description_indent = 8;

template <typename Options> std::string names_of(const Options& options) {
  std::string names;
  for (const CLI::Option* option : options) {
    names += (names.empty() ? "" : ", ") + option->get_name();
  }
  return names;
}

} // namespace

HelpFormat::HelpFormat(std::size_t width) : width_(width) {}

std::string HelpFormat::make_option(const CLI::Option* option, bool is_positional) const {
  std::string description = make_option_desc(option);
  // Said at the end of the first paragraph, before any list.
  std::string note;
  if (!option->get_excludes().empty()) {
    note += " (not with " + names_of(option->get_excludes()) + ")";
  }
  if (!option->get_needs().empty()) {
    note += " (only with " + names_of(option->get_needs()) + ")";
  }
  // A description without a line end gives npos, at which insert() would throw; min() turns it
  // into the end of the text.
  description.insert(std::min(description.find('\n'), description.size()), note);
  return "  " + make_option_name(option, is_positional) + make_option_opts(option) + '\n' +
         wrapped(description, width_, description_indent);
}

std::string HelpFormat::make_option_opts(const CLI::Option* option) const {
  std::string text;
  // CLI11 gives plain flags a type size of 0, as they take no value, so no type name is shown for
  // them.
  if (option->get_type_size() != 0 && !option->get_type_name().empty()) {
    text += ' ' + option->get_type_name();
  }
  if (option->get_required()) {
    text += " (required)";
  }
  return text;
}

std::string HelpFormat::make_subcommand(const CLI::App* command) const {
  return "  " + command->get_display_name(true) + '\n' +
         wrapped(command->get_description(), width_, description_indent);
}

std::string HelpFormat::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  // wrapped() turns an empty text into one blank line, so an empty description is answered before
  // it gets there.
  return description.empty() ? std::string() : wrapped(description, width_, 0);
}

} // namespace loopwalk
