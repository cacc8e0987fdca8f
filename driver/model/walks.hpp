// The loop nests of the programs, phase by phase, as their kernels state
// them: which loops run in which order, which element of which matrix each
// step reads or writes, and what the body does besides. What each walk
// moves between the caches, and the time it is predicted to take, follow
// from these descriptions and the machine alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace loopwalk {

// The loop variables of a nest, by which a matrix element is addressed;
// `first` is an index held at 1, as in the first pair of a scan.
enum class LoopIndex { i, j, k, first };

// One matrix a program keeps, column-major at the catalog's capacity.
struct MatrixShape {
  std::string_view name;       // "x", "y", "xt", "result"
  std::uint64_t element_bytes; // 1, 4 or 8
};

// One element reference of a loop body.
struct ElementAccess {
  std::string_view matrix;
  LoopIndex row;
  LoopIndex column;
  bool reads = false;
  bool writes = false;
  // In the innermost loop (every step), or only in the loop around it (once
  // per pass of the innermost loop).
  bool every_step = true;
  // Where the data decides (a read done only where a mask is true): the
  // share of the steps that make the access, the share of its lines one
  // pass of the innermost loop touches on average, and the share of its
  // lines the whole nest touches. A read of a whole row for one pass in
  // eleven touches a row's lines in every eleventh pass, and all of them.
  double step_share = 1;
  double pass_line_share = 1;
  double line_share = 1;
};

// One phase: a nest of loops over 1..n, outermost first.
struct LoopPhase {
  std::string_view name;          // "fill x", "product", ...
  std::vector<LoopIndex> loops;   // two or three
  // The share of the passes of the innermost loop that run at all (a
  // false y(k, j) skips the pass) or, for a scan that stops early, the
  // share of its n steps that run on average.
  double inner_share = 1;
  // The share of the outer loop's iterations the phase runs: a product
  // whose rows the data sorts into kinds that run differently is one phase
  // per kind.
  double outer_share = 1;
  std::vector<ElementAccess> accesses;
  double operations = 0;          // per step besides the accesses and the loop's own count and test
  // Per step: operations whose operands are all in registers, so that no
  // read of the step is taken from memory by them.
  double register_operations = 0;
  // Conditional branches per step that the data decides, where the step
  // runs scalar; a vector's masks take their place.
  double data_branches = 0;
  double dependent_adds = 0;      // per step: floating-point adds that wait on the one before
  // The share of the passes whose body only tests a running value that
  // turns false at the first step and stays false, so that its other
  // steps read and compare nothing; the accesses' step shares are of all
  // the passes.
  double settled_share = 0;
  // The innermost loop walks every matrix at unit stride with no branch of
  // its own, so a compiler can run it on vectors (masked where it reads
  // conditionally).
  bool vector_loop = false;
  bool is_product = false;        // of the n^3 product; the others are n^2
};

struct ProgramWalk {
  std::string_view program;
  std::int32_t capacity = 0;
  std::vector<MatrixShape> matrices;
  std::vector<LoopPhase> phases;  // in the order they run

  const MatrixShape* matrix(std::string_view name) const;
};

// The walk of a matrix program of the catalog; nothing for a program
// without matrices (ratiosum) or an unknown name.
std::optional<ProgramWalk> program_walk(std::string_view program);

// The steps a phase runs at order n, the innermost loop's share included.
double phase_steps(const LoopPhase& phase, std::int32_t n);

} // namespace loopwalk
