// The help's layout: each option's name on a line of its own, then its
// description wrapped to the terminal (80 columns when not one), with what
// it excludes or needs said in words, so that every line fits and help2man
// reads each option as one paragraph and a list as lines.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace loopwalk {

class HelpFormat : public CLI::Formatter {
public:
  explicit HelpFormat(std::size_t width);

  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;

private:
  std::size_t width_;
};

} // namespace loopwalk
