// The progress written off a terminal, as a log or CI sees it.
#include "driver/base/progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The lines a progress wrote into a file for the shows given, each a share
// of the work done or none; `finish_after` ends the work after that show.
std::size_t lines_written(const std::vector<std::optional<double>>& shows,
                          std::optional<std::size_t> finish_after = std::nullopt) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  {
    loopwalk::Progress progress(file.get());
    EXPECT_FALSE(progress.on_terminal());
    for (std::size_t index = 0; index < shows.size(); ++index) {
      progress.show("step " + std::to_string(index), shows[index]);
      if (finish_after == index) {
        progress.finish();
      }
    }
  }
  std::rewind(file.get());
  std::size_t lines = 0;
  for (int c = 0; (c = std::fgetc(file.get())) != EOF;) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

std::vector<std::optional<double>> shares(std::size_t steps) {
  std::vector<std::optional<double>> done;
  for (std::size_t step = 0; step < steps; ++step) {
    done.emplace_back(static_cast<double>(step + 1) / static_cast<double>(steps));
  }
  return done;
}

// Within a minute: the first line, then one for each tenth of the work.
TEST(Progress, WritesALineForEachTenthOfTheWorkOffATerminal) {
  EXPECT_EQ(lines_written(shares(108)), 11U) << "108 rounds: the first line, then a line a tenth";
  EXPECT_EQ(lines_written(shares(5)), 5U) << "fewer steps than tenths: a line each";
  EXPECT_EQ(lines_written(std::vector<std::optional<double>>(50)), 1U) << "no share known: the first line only";
  // A share that falls back, as an estimate does, writes nothing new.
  EXPECT_EQ(lines_written({0.5, 0.3, 0.4, 0.55, 0.6}), 2U);
  // Finished work: the next work starts again from its first line.
  std::vector<std::optional<double>> twice = shares(20);
  const std::vector<std::optional<double>> again = shares(20);
  twice.insert(twice.end(), again.begin(), again.end());
  EXPECT_EQ(lines_written(twice, 19), 22U);
}

} // namespace
