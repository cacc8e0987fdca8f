#include "driver/model/traffic.hpp"

#include "driver/measures/machine.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <set>

namespace loopwalk {

namespace {

constexpr std::size_t level_slot(MemoryLevel level) { return static_cast<std::size_t>(level); }

// The lines a run of `elements` consecutive elements spans, from a start
// anywhere on an element boundary: on average (bytes - element) / line + 1.
double segment_lines(double elements, std::uint64_t element_bytes) {
  const auto bytes = static_cast<double>(element_bytes);
  return (elements * bytes - bytes) / static_cast<double>(line_bytes) + 1;
}

// One phase's loops, outermost first, with their trip counts at order n. A
// pass of the innermost loop that runs only for some middle iterations (or
// stops early) counts as that share of the middle iterations; across the
// outer loop the passes that run differ, so together they cover all n.
struct Nest {
  const LoopPhase& phase;
  std::vector<double> trips;
  double n;

  Nest(const LoopPhase& loop_phase, std::int32_t order)
      : phase(loop_phase), trips(loop_phase.loops.size(), static_cast<double>(order)),
        n(static_cast<double>(order)) {
    trips.front() *= phase.outer_share;
    if (trips.size() >= 2) {
      trips[trips.size() - 2] *= phase.inner_share;
    }
  }

  std::size_t depth() const { return trips.size(); }

  // Whether the loop at `level` moves the element the access addresses.
  bool depends_on(const ElementAccess& access, std::size_t level) const {
    return phase.loops[level] == access.row || phase.loops[level] == access.column;
  }

  // The trip count of `index` if a loop from `from` inward runs it: all n
  // when `whole`, over the outer loops too.
  std::optional<double> covered(LoopIndex index, std::size_t from, bool whole) const {
    for (std::size_t level = from; level < depth(); ++level) {
      if (phase.loops[level] == index) {
        return whole ? n : trips[level];
      }
    }
    return std::nullopt;
  }

  // The distinct lines the access touches in one run of the loops from
  // `from` inward (in all of their runs, when `whole`); for a pass of the
  // innermost loop on average, or as `working_set`, what a pass that makes
  // the access holds until the next.
  double footprint(const ElementAccess& access, std::uint64_t element_bytes, std::size_t from,
                   bool whole = false, bool working_set = false) const {
    const double columns = covered(access.column, from, whole).value_or(1);
    const std::optional<double> rows = covered(access.row, from, whole);
    const double lines_per_column = rows ? segment_lines(*rows, element_bytes) : 1;
    const double share = from + 1 == depth() && !working_set ? access.pass_line_share : access.line_share;
    return columns * lines_per_column * share;
  }
};

struct AccessedMatrix {
  const ElementAccess* access;
  std::uint64_t element_bytes;
  std::uint64_t column_bytes; // the stride between columns: the capacity's elements
};

// The lines, numbered from the matrix's start, that the access touches in
// one run of the loops from `from` inward (in all their runs, when
// `whole`): the first rows and columns, as many as those loops run, one
// column segment every column stride.
std::vector<std::uint64_t> footprint_lines(const Nest& nest, const AccessedMatrix& accessed, std::size_t from,
                                           bool whole) {
  const auto span = [&](LoopIndex index) {
    return static_cast<std::uint64_t>(std::ceil(nest.covered(index, from, whole).value_or(1)));
  };
  const std::uint64_t rows = span(accessed.access->row);
  const std::uint64_t columns = span(accessed.access->column);
  std::vector<std::uint64_t> lines;
  for (std::uint64_t column = 0; column < columns; ++column) {
    const std::uint64_t start = column * accessed.column_bytes;
    std::uint64_t line = start / line_bytes;
    if (!lines.empty() && lines.back() >= line) {
      line = lines.back() + 1;
    }
    for (const std::uint64_t last = (start + rows * accessed.element_bytes - 1) / line_bytes; line <= last; ++line) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The share of each access's lines that one iteration of the loop at
// `level` leaves in a cache for the next. Without sets: all of them when
// the working set of the loops inside fits the usable bytes, else none.
// With sets: a set that the working set fills past its ways loses its
// lines before they come round again (least recently used, touched in the
// same order each iteration), and a set within its ways keeps them. Lines
// the data touches only in part weigh in by that share. Where the linker
// puts each matrix is not known here, so each is taken to start on a set
// boundary (on a page, for an L1 whose sets span a page): a start of its
// own shifts one matrix's lines alike, which changes which sets crowd but
// hardly how many, while two matrices' starts against each other decide
// which of their lines share a set.
std::vector<double> kept_shares(const Nest& nest, const std::vector<AccessedMatrix>& accesses, std::size_t level,
                                std::optional<double> usable, const SetGeometry& geometry) {
  const bool whole = level + 2 < nest.depth();
  std::vector<double> kept(accesses.size(), 0.0);
  if (!usable) {
    return kept;
  }
  if (geometry.sets == 0) {
    const double working_set =
        std::accumulate(accesses.begin(), accesses.end(), 0.0, [&](double sum, const AccessedMatrix& a) {
          return sum +
                 nest.footprint(*a.access, a.element_bytes, level + 1, whole, true) * static_cast<double>(line_bytes);
        });
    std::ranges::fill(kept, working_set <= *usable ? 1.0 : 0.0);
    return kept;
  }
  std::vector<std::vector<std::uint64_t>> lines;
  std::vector<double> filled(geometry.sets, 0.0);
  for (const AccessedMatrix& accessed : accesses) {
    lines.push_back(footprint_lines(nest, accessed, level + 1, whole));
    for (const std::uint64_t line : lines.back()) {
      filled[line % geometry.sets] += accessed.access->line_share;
    }
  }
  for (std::size_t a = 0; a < accesses.size(); ++a) {
    const auto within_ways = std::ranges::count_if(lines[a], [&](std::uint64_t line) {
      return filled[line % geometry.sets] <= static_cast<double>(geometry.ways);
    });
    kept[a] = lines[a].empty() ? 1.0 : static_cast<double>(within_ways) / static_cast<double>(lines[a].size());
  }
  return kept;
}

// The misses of each access at a level that keeps `usable` bytes, over the
// whole nest: a pass reuses the lines of the one before where everything
// the nest touches in one pass fits (the layer condition, set by set where
// the sets are known), and fetches them again where it does not, but for
// the lines the loop inside reads again at each of its iterations, which
// least-recently-used replacement keeps.
std::vector<double> misses_at(const Nest& nest, const std::vector<AccessedMatrix>& accesses,
                              std::optional<double> usable, const SetGeometry& geometry) {
  const std::size_t depth = nest.depth();
  std::vector<double> misses;
  misses.reserve(accesses.size());
  for (const AccessedMatrix& accessed : accesses) {
    misses.push_back(nest.footprint(*accessed.access, accessed.element_bytes, depth - 1));
  }
  std::vector<double> kept(accesses.size(), 1.0);
  for (std::size_t level = depth - 1; level-- > 0;) {
    // Outside the middle loop, what one iteration touches is kept for the
    // next only if everything the iterations touch together fits, or if the
    // middle loop keeps touching it.
    const bool whole = level + 2 < depth;
    const std::vector<double> fits = kept_shares(nest, accesses, level, usable, geometry);
    for (std::size_t a = 0; a < accesses.size(); ++a) {
      // Lines the middle loop touches again at each of its iterations stay
      // the most recently used, so they outlast the rest of its working set.
      const bool steady = whole && !nest.depends_on(*accesses[a].access, level + 1);
      kept[a] = steady ? std::max(fits[a], kept[a]) : fits[a];
      const double inner = nest.footprint(*accesses[a].access, accesses[a].element_bytes, level + 1);
      const double outer = nest.footprint(*accesses[a].access, accesses[a].element_bytes, level, whole);
      const double refetched = nest.trips[level] * misses[a];
      misses[a] = kept[a] * (nest.trips[level] * (misses[a] - inner) + outer) + (1 - kept[a]) * refetched;
    }
  }
  return misses;
}

double accesses_made(const Nest& nest, const ElementAccess& access, std::int32_t n) {
  const double per_step = access.every_step ? 1.0 : 1.0 / nest.trips.back();
  return phase_steps(nest.phase, n) * access.step_share * per_step;
}

LevelLines& add_lines(LevelLines& lines, const ElementAccess& access, MemoryLevel level, double count) {
  auto& kind = access.reads && access.writes ? lines.updated : access.writes ? lines.written : lines.read;
  kind[level_slot(level)] += count;
  return lines;
}

} // namespace

std::optional<double> CacheSizes::usable(MemoryLevel level) const {
  switch (level) {
  case MemoryLevel::l1: return static_cast<double>(l1);
  case MemoryLevel::l2: return static_cast<double>(l2);
  case MemoryLevel::l3: return static_cast<double>(l3) * last_level_share;
  case MemoryLevel::memory: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

const Cache* find_cache(const std::vector<Cache>& caches, int level, std::string_view type) {
  const auto found =
      std::ranges::find_if(caches, [&](const Cache& cache) { return cache.level == level && cache.type == type; });
  return found == caches.end() ? nullptr : &*found;
}

// A cache's sets from its size, ways and line, where it has lines of the
// model's size; no sets otherwise.
SetGeometry set_geometry(const Cache* cache) {
  if (cache == nullptr || cache->ways <= 0 || cache->line_bytes != static_cast<int>(line_bytes)) {
    return {};
  }
  const auto ways = static_cast<std::uint64_t>(cache->ways);
  return {.sets = cache->size_bytes / (ways * line_bytes), .ways = ways};
}

} // namespace

std::optional<CacheSizes> cache_sizes(const std::vector<Cache>& caches) {
  const auto size_of = [&](int level, std::string_view type) -> std::uint64_t {
    const Cache* cache = find_cache(caches, level, type);
    return cache == nullptr ? 0 : cache->size_bytes;
  };
  CacheSizes sizes{.l1 = size_of(1, "Data"), .l2 = size_of(2, "Unified"), .l3 = size_of(3, "Unified")};
  if (sizes.l1 == 0 || sizes.l2 == 0 || sizes.l3 == 0) {
    return std::nullopt;
  }
  sizes.l1_sets = set_geometry(find_cache(caches, 1, "Data"));
  return sizes;
}

double LevelLines::at(MemoryLevel level) const {
  const std::size_t slot = level_slot(level);
  return read[slot] + written[slot] + updated[slot];
}

double WalkTraffic::l1_misses() const {
  return std::accumulate(phases.begin(), phases.end(), 0.0,
                         [](double sum, const PhaseTraffic& phase) { return sum + phase.l1_misses; });
}

double WalkTraffic::last_level_misses() const {
  return std::accumulate(phases.begin(), phases.end(), 0.0,
                         [](double sum, const PhaseTraffic& phase) { return sum + phase.last_level_misses; });
}

double block_units(std::int32_t n, std::int32_t capacity, std::uint64_t element_bytes, std::uint64_t unit_bytes) {
  const std::uint64_t column_bytes = static_cast<std::uint64_t>(capacity) * element_bytes;
  const std::uint64_t segment_bytes = static_cast<std::uint64_t>(n) * element_bytes;
  std::uint64_t units = 0;
  std::optional<std::uint64_t> last_unit;
  for (std::int32_t column = 0; column < n; ++column) {
    const std::uint64_t start = static_cast<std::uint64_t>(column) * column_bytes;
    const std::uint64_t first = start / unit_bytes;
    const std::uint64_t last = (start + segment_bytes - 1) / unit_bytes;
    const std::uint64_t from = last_unit && *last_unit >= first ? *last_unit + 1 : first;
    if (last >= from) {
      units += last - from + 1;
      last_unit = last;
    }
  }
  return static_cast<double>(units);
}

namespace {

// What the walk has touched before a phase: which matrices, and the bytes
// of the lines they take (a column shorter than its stride leaves part of
// its last line unused, yet the whole line takes room in a cache).
struct Touched {
  std::set<std::string_view> matrices;
  double bytes = 0;
};

// Each access of the phase with its element width, whether the phase is
// the first to touch its matrix, and the bytes and fresh pages that follow.
struct PhaseAccesses {
  std::vector<AccessedMatrix> accesses;
  std::vector<bool> first_touch;
};

PhaseAccesses phase_accesses(const ProgramWalk& walk, const Nest& nest, std::int32_t n, Touched& touched,
                             PhaseTraffic& result) {
  PhaseAccesses made;
  for (const ElementAccess& access : nest.phase.accesses) {
    const MatrixShape* shape = walk.matrix(access.matrix);
    const std::uint64_t element_bytes = shape == nullptr ? 1 : shape->element_bytes;
    made.accesses.push_back({&access, element_bytes, static_cast<std::uint64_t>(walk.capacity) * element_bytes});
    const double bytes = accesses_made(nest, access, n) * static_cast<double>(element_bytes);
    result.bytes_read += access.reads ? bytes : 0;
    result.bytes_written += access.writes ? bytes : 0;
    const bool first = touched.matrices.insert(access.matrix).second;
    made.first_touch.push_back(first);
    if (first) {
      result.pages_first_touched += block_units(n, walk.capacity, element_bytes, page_bytes);
      touched.bytes += block_units(n, walk.capacity, element_bytes, line_bytes) * static_cast<double>(line_bytes);
    }
  }
  return made;
}

// Misses of one level, each access's distinct lines left out where the walk
// so far fits the level (an earlier phase left them there); a phase that is
// the first to touch them misses them all.
std::vector<double> level_misses(const Nest& nest, const PhaseAccesses& phase, std::optional<double> usable,
                                 const SetGeometry& geometry, double touched_bytes) {
  std::vector<double> misses = misses_at(nest, phase.accesses, usable, geometry);
  for (std::size_t a = 0; a < misses.size(); ++a) {
    if (!phase.first_touch[a] && usable && touched_bytes <= *usable) {
      misses[a] -= nest.footprint(*phase.accesses[a].access, phase.accesses[a].element_bytes, 0, true);
    }
  }
  return misses;
}

} // namespace

WalkTraffic walk_traffic(const ProgramWalk& walk, std::int32_t n, const CacheSizes& caches) {
  WalkTraffic traffic;
  Touched touched;
  for (const LoopPhase& loop_phase : walk.phases) {
    const Nest nest(loop_phase, n);
    PhaseTraffic result;
    result.phase = loop_phase.name;
    result.steps = phase_steps(loop_phase, n);
    const PhaseAccesses phase = phase_accesses(walk, nest, n, touched, result);
    const std::vector<double> l1 =
        level_misses(nest, phase, caches.usable(MemoryLevel::l1), caches.l1_sets, touched.bytes);
    const std::vector<double> l2 = level_misses(nest, phase, caches.usable(MemoryLevel::l2), {}, touched.bytes);
    const std::vector<double> l3 = level_misses(nest, phase, caches.usable(MemoryLevel::l3), {}, touched.bytes);
    for (std::size_t a = 0; a < phase.accesses.size(); ++a) {
      const ElementAccess& access = *phase.accesses[a].access;
      const double cold =
          phase.first_touch[a] ? nest.footprint(access, phase.accesses[a].element_bytes, 0, true) : 0;
      result.l1_misses += l1[a];
      result.last_level_misses += l3[a];
      result.first_touch_lines += cold;
      // A smaller level keeps less, so l1 >= l2 >= l3 >= cold.
      add_lines(result.served, access, MemoryLevel::l2, std::max(0.0, l1[a] - l2[a]));
      add_lines(result.served, access, MemoryLevel::l3, std::max(0.0, l2[a] - l3[a]));
      add_lines(result.served, access, MemoryLevel::memory, std::max(0.0, l3[a] - cold));
    }
    traffic.phases.push_back(result);
  }
  return traffic;
}

} // namespace loopwalk
