// Which programs run at which orders: the size classes, the verification
// spread and the selection by names and families.
#include "driver/programs/catalog.hpp"
#include "driver/programs/plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Checks how a run is planned, on the real program catalog: a size class or the verification
// spread turns a program's capacity into orders, names and families pick programs, plan_jobs joins
// the two into jobs with notes, and with_startup_jobs puts order 0 in front. The expectations look
// at the planned lists alone. Capacities, program names and the totals 11 and 4 are written into
// them, so a change to the catalog has to be carried through here.
TEST(SizeClasses, TheDefaultRunsEveryProgramAtItsCapacity) {
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (!program.reads_order()) {
      continue;
    }
    for (const char* name : {"quick", "default", "full"}) {
      const auto size = loopwalk::parse_size_class(name);
      ASSERT_TRUE(size.has_value()) << name;
      const std::vector<std::int32_t> orders = loopwalk::orders_for(*size, program);
      // An assertion, because front() and back() below must not be called on an empty vector.
      ASSERT_FALSE(orders.empty()) << program.name << ' ' << name;
      EXPECT_TRUE(std::ranges::is_sorted(orders)) << program.name << ' ' << name;
      EXPECT_GE(orders.front(), 1) << program.name << ' ' << name;
      EXPECT_LE(orders.back(), program.capacity) << program.name << ' ' << name;
      // The quick class may stop short of the capacity. The other two must end on it, and since
      // the list is sorted its last order is its largest.
      if (*size != loopwalk::SizeClass::quick) {
        EXPECT_EQ(orders.back(), program.capacity) << program.name << ' ' << name;
      }
    }
  }
  // An unknown name gives an empty optional, not some fallback class.
  EXPECT_FALSE(loopwalk::parse_size_class("huge").has_value());
}

TEST(VerificationOrders, CoverEveryOrderOrEveryResidue) {
  const std::vector<std::int32_t> real = loopwalk::verification_orders(*loopwalk::find_program("real-direct"));
  ASSERT_EQ(real.size(), 500U);
  for (std::int32_t n = 1; n <= 500; ++n) {
    EXPECT_EQ(real[static_cast<std::size_t>(n - 1)], n);
  }
  // The character programs' counts depend on n modulo 11: every residue
  // occurs among the large orders as well as among the small ones.
  const std::vector<std::int32_t> chars =
      loopwalk::verification_orders(*loopwalk::find_program("charmatch-sweep"));
  EXPECT_TRUE(std::ranges::is_sorted(chars));
  // adjacent_find compares neighbours only, so it proves the orders distinct just because they
  // were found sorted above.
  EXPECT_EQ(std::ranges::adjacent_find(chars), chars.end());
  EXPECT_EQ(chars.front(), 1);
  EXPECT_EQ(chars.back(), 2000);
  std::set<std::int32_t> large_residues;
  for (const std::int32_t n : chars) {
    if (n > 100) {
      // n % 11 lies in 0 to 10, so eleven different values mean that every residue occurs; 2000,
      // for one, gives 9.
      large_residues.insert(n % 11);
    }
  }
  EXPECT_EQ(large_residues.size(), 11U);
}

TEST(SelectPrograms, TakesNamesAndFamilies) {
  const auto names = [](const std::vector<std::string>& wanted) {
    std::vector<std::string_view> picked;
    const auto selected = loopwalk::select_programs(wanted);
    for (const loopwalk::ProgramInfo* program :
         std::get<std::vector<const loopwalk::ProgramInfo*>>(selected)) {
      picked.push_back(program->name);
    }
    return picked;
  };
  // An empty wish list selects the whole catalog, not nothing.
  EXPECT_EQ(names({}).size(), 11U);
  // The result does not follow the order of the request: ratiosum is asked for first and comes
  // last, after the three programs that the family real stands for.
  EXPECT_EQ(names({"ratiosum", "real"}),
            (std::vector<std::string_view>{"real-direct", "maskreal-flipped", "maskreal-direct",
                                           "ratiosum"}));
  EXPECT_EQ(names({"boolprod-wide", "bool"}).size(), 4U);
  // One word that is neither a name nor a family fails the whole selection, although "real" is
  // valid; the variant then holds that word instead of programs.
  const auto unknown = loopwalk::select_programs({"real", "realdirect"});
  ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
  EXPECT_EQ(std::get<std::string>(unknown), "realdirect");
}

TEST(PlanJobs, SkipsListedOrdersAboveACapacityAndSaysSo) {
  const auto selected = std::get<std::vector<const loopwalk::ProgramInfo*>>(
      loopwalk::select_programs({"real-direct", "charmatch-sweep", "ratiosum"}));
  // The callable returns no orders, so those expected below come from the list. Order 600 is above
  // real-direct's 500 and is dropped there, but stays for charmatch-sweep; ratiosum gets a single
  // job without an order.
  const loopwalk::Plan plan = loopwalk::plan_jobs(selected, std::vector<std::int32_t>{0, 600},
                                            [](const loopwalk::ProgramInfo&) { return std::vector<std::int32_t>{}; });
  std::vector<std::pair<std::string_view, std::optional<std::int32_t>>> jobs;
  for (const loopwalk::Job& job : plan.jobs) {
    jobs.emplace_back(job.program->name, job.order);
  }
  const std::vector<std::pair<std::string_view, std::optional<std::int32_t>>> expected{
      {"real-direct", 0}, {"charmatch-sweep", 0}, {"charmatch-sweep", 600}, {"ratiosum", std::nullopt}};
  EXPECT_EQ(jobs, expected);
  EXPECT_EQ(plan.notes, std::vector<std::string>{"real-direct: orders above its capacity 500 are skipped"});
}

TEST(PlanJobs, RunsARepeatedOrderOnceAndSaysSo) {
  // "-n 10,+10,010,20,20" reads as these orders.
  const std::vector<const loopwalk::ProgramInfo*> selected{loopwalk::find_program("real-direct")};
  const loopwalk::Plan plan = loopwalk::plan_jobs(selected, std::vector<std::int32_t>{10, 10, 10, 20, 20, 5},
                                            [](const loopwalk::ProgramInfo&) { return std::vector<std::int32_t>{}; });
  std::vector<std::optional<std::int32_t>> orders;
  for (const loopwalk::Job& job : plan.jobs) {
    orders.emplace_back(job.order);
  }
  // Each order keeps its first place and nothing is sorted: 5 stays behind 20. The note names 10
  // once, although it was listed three times.
  EXPECT_EQ(orders, (std::vector<std::optional<std::int32_t>>{10, 20, 5}));
  EXPECT_EQ(plan.notes, std::vector<std::string>{"orders 10, 20 listed more than once: each runs once"});
}

TEST(WithStartupJobs, AddsOrderZeroBeforeEachProgramsFirstJob) {
  const loopwalk::ProgramInfo* real = loopwalk::find_program("real-direct");
  const loopwalk::ProgramInfo* mask = loopwalk::find_program("maskreal-direct");
  const loopwalk::ProgramInfo* vector = loopwalk::find_program("ratiosum");
  // The jobs come grouped by program. Five jobs become six, because only real-direct lacks the
  // order 0 it needs.
  const std::vector<loopwalk::Job> jobs{{real, 100}, {real, 250}, {mask, 0}, {mask, 100}, {vector, std::nullopt}};
  const std::vector<loopwalk::Job> all = loopwalk::with_startup_jobs(jobs);
  std::vector<std::pair<std::string_view, std::optional<std::int32_t>>> found;
  found.reserve(all.size());
  for (const loopwalk::Job& job : all) {
    found.emplace_back(job.program->name, job.order);
  }
  // maskreal-direct's listed order 0 is its start-up already; ratiosum reads
  // no order and has none.
  const std::vector<std::pair<std::string_view, std::optional<std::int32_t>>> expected{
      {"real-direct", 0},     {"real-direct", 100},     {"real-direct", 250},
      {"maskreal-direct", 0}, {"maskreal-direct", 100}, {"ratiosum", std::nullopt}};
  EXPECT_EQ(found, expected);
}

} // namespace
