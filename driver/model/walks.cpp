#include "driver/model/walks.hpp"

#include "driver/programs/catalog.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace loopwalk {

namespace {

using enum LoopIndex;

ElementAccess read(std::string_view matrix, LoopIndex row, LoopIndex column) {
  return {.matrix = matrix, .row = row, .column = column, .reads = true};
}

ElementAccess write(std::string_view matrix, LoopIndex row, LoopIndex column) {
  return {.matrix = matrix, .row = row, .column = column, .writes = true};
}

ElementAccess read_write(std::string_view matrix, LoopIndex row, LoopIndex column) {
  return {.matrix = matrix, .row = row, .column = column, .reads = true, .writes = true};
}

// The once-per-pass store of a running value kept in a register.
ElementAccess store_per_pass(std::string_view matrix, LoopIndex row, LoopIndex column) {
  ElementAccess access = write(matrix, row, column);
  access.every_step = false;
  return access;
}

ElementAccess read_per_pass(std::string_view matrix, LoopIndex row, LoopIndex column) {
  ElementAccess access = read(matrix, row, column);
  access.every_step = false;
  return access;
}

ElementAccess sometimes(ElementAccess access, double step_share, double pass_line_share, double line_share) {
  access.step_share = step_share;
  access.pass_line_share = pass_line_share;
  access.line_share = line_share;
  return access;
}

// m(i, j) from a value of the position: i outer, j inner, a row walk. The
// cyclic tables cost a load, a remainder and the position's count; the real
// fills a conversion and two adds.
LoopPhase fill_rows(std::string_view matrix, double operations) {
  return {.name = "fill", .loops = {i, j}, .accesses = {write(matrix, i, j)}, .operations = operations};
}

LoopPhase fill_columns(std::string_view matrix, double operations) {
  return {.name = "fill", .loops = {j, i}, .accesses = {write(matrix, i, j)}, .operations = operations,
          .vector_loop = true};
}

// to(i, j) = from(j, i), i outer: to along its row, from down its column.
LoopPhase transpose_rows(std::string_view to, std::string_view from) {
  return {.name = "transpose", .loops = {i, j}, .accesses = {write(to, i, j), read(from, j, i)}};
}

// to(i, j) = from(j, i), j outer: to down its column, from along its row.
LoopPhase transpose_columns(std::string_view to, std::string_view from) {
  return {.name = "transpose", .loops = {j, i}, .accesses = {write(to, i, j), read(from, j, i)}};
}

LoopPhase clear_columns(std::string_view matrix) {
  return {.name = "clear", .loops = {j, i}, .accesses = {write(matrix, i, j)}, .vector_loop = true};
}

// A count of nonzero elements: a compare and an add without a branch.
LoopPhase count_rows(std::string_view matrix) {
  return {.name = "count", .loops = {i, j}, .accesses = {read(matrix, i, j)}, .operations = 2};
}

LoopPhase count_columns(std::string_view matrix) {
  return {.name = "count", .loops = {j, i}, .accesses = {read(matrix, i, j)}, .operations = 2,
          .vector_loop = true};
}

// A sum in one running total: each add waits on the one before, so no
// compiler that keeps the order of the adds can run it on vectors.
LoopPhase sum_rows(std::string_view matrix) {
  return {.name = "sum", .loops = {i, j}, .accesses = {read(matrix, i, j)}, .operations = 1,
          .dependent_adds = 1};
}

LoopPhase sum_columns(std::string_view matrix) {
  return {.name = "sum", .loops = {j, i}, .accesses = {read(matrix, i, j)}, .operations = 1,
          .dependent_adds = 1};
}

LoopPhase product(std::vector<LoopIndex> loops, std::vector<ElementAccess> accesses) {
  return {.name = "product", .loops = std::move(loops), .accesses = std::move(accesses), .is_product = true};
}

// The character fills take str(1 + mod(p, 11)): a position of x whose row
// i and row i' agree exactly when i - i' is a multiple of 11 (n is no
// multiple of 11 at the timed orders), so a match product's element stays
// true to the end of its scan for one pair of rows in 11 and turns false
// at its first pair otherwise.
constexpr double matching_rows = 1.0 / 11.0;

// The truth fills take init(1 + mod(p, 6)): two in six of x's elements are
// true, in every row and column, so a sweep runs its inner loop for a third
// of the k.
constexpr double true_share = 2.0 / 6.0;

std::vector<LoopPhase> real_direct() {
  LoopPhase multiply = product({i, j, k}, {read("x", i, k), read("y", k, j), store_per_pass("result", i, j)});
  multiply.operations = 2;
  multiply.dependent_adds = 1;
  return {fill_rows("x", 3), transpose_rows("y", "x"), multiply, sum_rows("result")};
}

// A masked product whose mask is the same for every k of a pass: the rows
// it selects add y(k, j) at every step, a chain of dependent adds, and read
// every line of y's columns; the others only test the mask. The two kinds
// run one after the other, so they do not overlap.
std::vector<LoopPhase> masked_products(ElementAccess mask, double selected) {
  LoopPhase adding = product({i, j, k}, {mask, read("y", k, j), store_per_pass("result", i, j)});
  adding.name = "product, mask true";
  adding.outer_share = selected;
  adding.operations = 1;
  adding.data_branches = 1;
  adding.dependent_adds = 1;
  LoopPhase testing = product({i, j, k}, {mask, store_per_pass("result", i, j)});
  testing.name = "product, mask false";
  testing.outer_share = 1 - selected;
  testing.data_branches = 1;
  return {adding, testing};
}

// The phases before the product, its phases, and the one after it.
std::vector<LoopPhase> around_products(std::vector<LoopPhase> before, const std::vector<LoopPhase>& products,
                                       LoopPhase after) {
  before.insert(before.end(), products.begin(), products.end());
  before.push_back(std::move(after));
  return before;
}

// The mask of maskreal-flipped is true where the row-by-row position is a
// multiple of 10; down a column of x (n a multiple of 10) it is the same
// for every k, true for one i in ten.
std::vector<LoopPhase> maskreal_flipped() {
  LoopPhase mask{.name = "mask", .loops = {i, j}, .accesses = {read("y", j, i), write("x", i, j)},
                 .operations = 6};
  return around_products({fill_columns("y", 3), mask}, masked_products(read("x", k, i), 0.1), sum_columns("result"));
}

// The mask of maskreal-direct is true where the column-by-column position
// is odd; along row i of x (n even) it is the same for every k, true for
// every other row.
std::vector<LoopPhase> maskreal_direct() {
  LoopPhase mask{.name = "mask", .loops = {j, i}, .accesses = {read("y", j, i), write("x", i, j)},
                 .operations = 6};
  return around_products({fill_rows("y", 3), mask}, masked_products(read("x", i, k), 0.5), sum_rows("result"));
}

// Once an element is false its steps compare nothing and read nothing: the
// first pair is read for every element, and the whole of row i of x and
// column j of y for the matching ones, which hold every row of x.
std::vector<LoopPhase> charmatch_direct() {
  LoopPhase match = product({i, j, k}, {read_per_pass("x", i, first), read_per_pass("y", first, j),
                                        sometimes(read("x", i, k), matching_rows, matching_rows, 1),
                                        sometimes(read("y", k, j), matching_rows, matching_rows, matching_rows),
                                        store_per_pass("result", i, j)});
  // A compare, which takes one of the pair from memory, and the setting of
  // the element from its outcome, on registers; the element's test and
  // branch.
  match.operations = 1;
  match.register_operations = 1;
  match.data_branches = 1;
  match.settled_share = 1 - matching_rows;
  return {fill_rows("x", 5), transpose_rows("y", "x"), match, count_rows("result")};
}

// The scan stops at the first unequal pair: every element compares its
// first pair and is stored once, and the matching ones scan on to the end.
std::vector<LoopPhase> charmatch_flipped() {
  LoopPhase start{.name = "first pair", .loops = {i, j},
                  .accesses = {read("xt", first, i), read("y", first, j), write("result", i, j)},
                  .operations = 2, .data_branches = 1};
  LoopPhase match = product({i, j, k}, {read("xt", k, i), read("y", k, j)});
  match.inner_share = matching_rows;
  match.operations = 1;
  match.data_branches = 1;
  return {fill_rows("x", 5), transpose_rows("y", "x"), transpose_rows("xt", "x"), start, match,
          count_rows("result")};
}

// A scalar step of the sweep tests result(i, j) and compares x(i, k) only
// where it is still true: a branch of the data, which a vector masks.
std::vector<LoopPhase> charmatch_sweep() {
  LoopPhase sweep = product({j, k, i}, {read_per_pass("y", k, j), read("x", i, k), read_write("result", i, j)});
  sweep.operations = 3;
  sweep.data_branches = 1;
  sweep.vector_loop = true;
  return {fill_rows("x", 5), transpose_rows("y", "x"), clear_columns("result"), sweep, count_rows("result")};
}

// x(i, k) is true for two k in six in a pattern the predictor follows. An
// element that turns true does so within a few steps, after which y is read
// no more; but two in three stay false to the end (a third of the product
// is true), and read y(k, j) at every true x(i, k), all along column j.
// Every step compares x(i, k), read from memory, and branches on it; only
// where x(i, k) is true does it test the running element, held in a
// register, and branch on that; y(k, j) is then loaded into the element.
LoopPhase direct_truth_product(std::string_view left, LoopIndex left_row, LoopIndex left_column) {
  constexpr double false_share = 2.0 / 3.0;
  LoopPhase multiply =
      product({i, j, k}, {read(left, left_row, left_column),
                          sometimes(read("y", k, j), false_share * true_share, false_share, false_share),
                          store_per_pass("result", i, j)});
  multiply.operations = 1;
  multiply.register_operations = true_share;
  multiply.data_branches = 1 + true_share;
  return multiply;
}

std::vector<LoopPhase> boolprod_direct() {
  return {fill_rows("x", 5), transpose_columns("y", "x"), direct_truth_product("x", i, k), count_rows("result")};
}

std::vector<LoopPhase> boolprod_flipped() {
  return {fill_rows("x", 5), transpose_rows("y", "x"), transpose_columns("xt", "x"),
          direct_truth_product("xt", k, i), count_columns("result")};
}

// A pass runs where y(k, j) is true; it reads x(i, k) only where result(i, j)
// is still false, which a scalar step decides by a branch and a vector loop
// by a masked load of the line.
std::vector<LoopPhase> truth_sweep() {
  LoopPhase sweep = product({j, k, i}, {read_per_pass("y", k, j), read("x", i, k), read_write("result", i, j)});
  sweep.inner_share = true_share;
  sweep.operations = 2;
  sweep.data_branches = 1;
  sweep.vector_loop = true;
  return {fill_rows("x", 5), transpose_rows("y", "x"), clear_columns("result"), sweep, count_columns("result")};
}

// Every matrix program's walk; its capacity is the catalog's.
const std::vector<ProgramWalk>& walks() {
  static const std::vector<ProgramWalk> all{
      {"real-direct", 0, {{"x", 8}, {"y", 8}, {"result", 8}}, real_direct()},
      {"maskreal-flipped", 0, {{"x", 1}, {"y", 8}, {"result", 8}}, maskreal_flipped()},
      {"maskreal-direct", 0, {{"x", 1}, {"y", 8}, {"result", 8}}, maskreal_direct()},
      {"charmatch-direct", 0, {{"x", 1}, {"y", 1}, {"result", 4}}, charmatch_direct()},
      {"charmatch-flipped", 0, {{"x", 1}, {"y", 1}, {"xt", 1}, {"result", 4}}, charmatch_flipped()},
      {"charmatch-sweep", 0, {{"x", 1}, {"y", 1}, {"result", 4}}, charmatch_sweep()},
      {"boolprod-direct", 0, {{"x", 1}, {"y", 1}, {"result", 1}}, boolprod_direct()},
      {"boolprod-flipped", 0, {{"x", 1}, {"y", 1}, {"xt", 1}, {"result", 1}}, boolprod_flipped()},
      {"boolprod-sweep", 0, {{"x", 1}, {"y", 1}, {"result", 1}}, truth_sweep()},
      {"boolprod-wide", 0, {{"x", 4}, {"y", 4}, {"result", 4}}, truth_sweep()},
  };
  return all;
}

} // namespace

const MatrixShape* ProgramWalk::matrix(std::string_view name) const {
  const auto found = std::ranges::find(matrices, name, &MatrixShape::name);
  return found == matrices.end() ? nullptr : &*found;
}

std::optional<ProgramWalk> program_walk(std::string_view program) {
  const ProgramInfo* info = find_program(program);
  const auto found = std::ranges::find(walks(), program, &ProgramWalk::program);
  if (info == nullptr || found == walks().end()) {
    return std::nullopt;
  }
  ProgramWalk walk = *found;
  walk.program = info->name;
  walk.capacity = info->capacity;
  return walk;
}

double phase_steps(const LoopPhase& phase, std::int32_t n) {
  return std::pow(static_cast<double>(n), static_cast<double>(phase.loops.size())) * phase.inner_share *
         phase.outer_share;
}

} // namespace loopwalk
