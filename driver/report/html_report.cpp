/*
 * Builds a single HTML page as a string from a run's results and the figures derived from them,
 * with its styles, script and PNG pictures embedded so that it loads nothing else. Each section
 * has a writer that appends to the same string, and html_report calls them in reading order. The
 * cell helpers give every sortable value both a shown text and a key, and the script at the end of
 * the page sorts by the key. A row is known by its index in the rows' figures, which ties its
 * strip in the table to the detail it links to, so both writers must get the same rows and groups.
 */
#include "driver/report/html_report.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/model/comparison.hpp"
#include "driver/report/comparison_words.hpp"
#include "driver/report/console.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/report/gnuplot.hpp"
#include "driver/report/headlines.hpp"
#include "driver/report/plot.hpp"
#include "driver/report/ratio_grid.hpp"
#include "driver/report/row_figures.hpp"
#include "driver/report/svg_figures.hpp"

#include <fmt/format.h>
#include <map>
#include <sstream>
#include <utility>

namespace loopwalk::report {

namespace {

// Shown where a value is missing. number_cell and order_cell pair it with an empty key, which the
// sort script puts last whether the column ascends or descends.
constexpr std::string_view none = "–";

// The class names here are the ones the writers below emit, so a rename has to be made in both
// places. The arrows on headings follow the aria-sort attribute that the sort script sets; their
// escapes are CSS ones, which the raw string passes on unchanged.
constexpr std::string_view style = R"(
body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #222; max-width: 1400px; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { padding: 2px 8px; border: 1px solid #ddd; text-align: right; white-space: nowrap; }
th { background: #f2f2f2; }
td.name, th.name { text-align: left; }
table.facts td { text-align: left; white-space: normal; }
.maps { display: flex; flex-wrap: wrap; gap: 0 2em; align-items: flex-start; }
caption { text-align: left; font-weight: bold; }
table.sortable th { cursor: pointer; }
table.sortable th[aria-sort=ascending]::after { content: " \25b2"; }
table.sortable th[aria-sort=descending]::after { content: " \25bc"; }
.warnings { background: #fff4d6; border: 1px solid #e0b84c; padding: 0.4em 1em; }
.failed { color: #a00; }
.note { color: #555; font-style: italic; }
ul.found { font-size: 1.1em; }
figure { margin: 0.5em 0 1.5em; }
figure img { max-width: 100%; height: auto; border: 1px solid #ddd; }
figcaption { color: #555; }
details.detail { margin: 0.3em 0; }
details.detail[open] { background: #f8f8f8; padding: 0.3em 0.6em; }
details.detail summary { cursor: pointer; }
small { color: #555; }
)";

// Sorts a table by the column whose heading is clicked, again to reverse:
// by each cell's data-key, as a number in a numeric column, blanks last.
constexpr std::string_view sort_script = R"(
document.querySelectorAll('table.sortable').forEach(function (table) {
  var headings = table.tHead.rows[0].cells;
  Array.prototype.forEach.call(headings, function (heading, column) {
    heading.addEventListener('click', function () {
      var ascending = heading.getAttribute('aria-sort') !== 'ascending';
      Array.prototype.forEach.call(headings, function (other) { other.removeAttribute('aria-sort'); });
      heading.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
      var numeric = heading.dataset.type === 'number';
      var key = function (row) { return row.cells[column].dataset.key || ''; };
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var x = key(a), y = key(b);
        if (x === '' || y === '') { return (x === '') - (y === ''); }
        var order = numeric ? parseFloat(x) - parseFloat(y) : x.localeCompare(y);
        return ascending ? order : -order;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});
// A link to a row's detail opens it.
function openTarget() {
  var target = location.hash ? document.getElementById(location.hash.slice(1)) : null;
  if (target && target.tagName === 'DETAILS') { target.open = true; target.scrollIntoView(); }
}
window.addEventListener('hashchange', openTarget);
openTarget();
)";

// Both ends are scaled before they are rounded: 0.0125 and 0.013 seconds with 3 digits and a scale
// of 1000 give "12.500–13.000".
std::string range_text(double low, double high, int digits, double scale = 1.0) {
  return fixed_text(low * scale, digits) + "–" + fixed_text(high * scale, digits);
}

// A cell with the key its column sorts by.
std::string cell(std::string_view shown, std::string_view key, std::string_view classes = "") {
  // Shown text and key are escaped here, so callers pass plain text and must not escape it first.
  // `classes` goes in as it is and has to be a plain list of class names; when it is empty the
  // attribute is left out.
  return fmt::format(R"(<td{} data-key="{}">{}</td>)",
                     classes.empty() ? "" : fmt::format(R"( class="{}")", classes), html_text(key),
                     html_text(shown));
}

// The key is the unscaled value in full, not the rounded text, so that values which look equal
// still sort in their true order: 0.0123456 seconds shown in milliseconds with 3 digits reads
// 12.346 but sorts as 0.0123456.
std::string number_cell(const std::optional<double>& value, int digits, double scale = 1.0) {
  return value ? cell(fixed_text(*value * scale, digits), shortest_text(*value)) : cell(none, "");
}

std::string name_cell(std::string_view name) { return cell(name, name, "name"); }

// A row without an order gets the dash and the empty key rather than a 0, which would sort among
// the real orders.
std::string order_cell(std::optional<std::int32_t> order) {
  return order ? cell(std::to_string(*order), std::to_string(*order)) : cell(none, "");
}

// A sortable table up to its first row: each heading sorts its column as
// numbers when marked so, else as text.
std::string sortable_table(std::string_view id, std::initializer_list<std::pair<std::string_view, bool>> headings) {
  std::string start = fmt::format(R"(<table class="sortable" id="{}"><thead><tr>)", html_text(id));
  for (const auto& [heading, numeric] : headings) {
    // The script reads data-type to choose between comparing numbers and comparing text. The class
    // on the other headings aligns them left, as name cells are.
    start += fmt::format(R"(<th{}>{}</th>)", numeric ? R"( data-type="number")" : R"( class="name")",
                         html_text(heading));
  }
  // The table is left open inside its body: the caller appends the rows, one cell for each heading
  // or a colspan in their place, and then closes both tbody and table.
  return start + "</tr></thead><tbody>\n";
}

// What a console writer prints as one paragraph of the page: the lines it
// wraps for a terminal joined again, the page wrapping them itself.
template <typename Writer> std::string console_paragraph(Writer writer) {
  // The writer prints into a string instead of a terminal, so that the page and the console share
  // one wording.
  std::ostringstream out;
  writer(out);
  std::istringstream lines(out.str());
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    // Indentation is cut and lines of spaces alone are dropped, the rest joined by single spaces:
    // "runs on\n   two lines\n" becomes "runs on two lines".
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) {
      text += (text.empty() ? "" : " ") + line.substr(start);
    }
  }
  // A writer that printed nothing adds no empty paragraph. Escaping comes last, on the joined
  // text, so the writer's output must be plain text and not markup.
  return text.empty() ? std::string() : "<p>" + html_text(text) + "</p>\n";
}

// Works on a copy of the figures' warnings, since it puts its own in front. Each is inserted at
// the beginning, so the one inserted last is read first: an incomplete run, then the count of
// failed rows, then the figures' own warnings.
void write_warnings(std::string& page, const Results& results, const Figures& figures) {
  std::vector<std::string> items = figures.warnings;
  if (figures.failed_rows > 0) {
    items.insert(items.begin(), fmt::format("{} of {} rows failed; the table of rows says why", figures.failed_rows,
                                            results.rows.size()));
  }
  if (results.completion != Completion::complete) {
    items.insert(items.begin(), fmt::format("the run is {}: not every planned row ran", name_of(results.completion)));
  }
  if (items.empty()) {
    page += "<p>No warnings.</p>\n";
    return;
  }
  page += R"(<div class="warnings" id="warnings"><ul>)";
  for (const std::string& item : items) {
    page += "<li>" + html_text(item) + "</li>";
  }
  page += "</ul></div>\n";
}

// Puts what identifies the build, machine and run first, then the settings it ran with, as rows of
// one table. The two console paragraphs follow once the table is closed, since a paragraph cannot
// stand between its rows.
void write_facts(std::string& page, const Results& results, const Figures& figures) {
  page += R"(<table class="facts" id="facts">)";
  for (const auto& [key, value] :
       provenance_facts(results.build, results.machine, results.date, results.completion)) {
    page += "<tr><th class=\"name\">" + html_text(key) + "</th><td>" + html_text(value) + "</td></tr>";
  }
  const Settings& settings = results.settings;
  const std::string pinned = settings.pinned_cpu ? "processor " + std::to_string(*settings.pinned_cpu) : "not pinned";
  // The first entry spells out its pair type because the list's element type is deduced from it;
  // the bare braces after it then convert to the same type.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"orders", settings.orders},
                                   {"runs per row", fmt::format("{} to {}", settings.min_runs, settings.max_runs)},
                                   {"programs", settings.bin_dir},
                                   {"seed", std::to_string(settings.seed)},
                                   {"runs bound to", pinned}}) {
    page += "<tr><th class=\"name\">" + html_text(key) + "</th><td>" + html_text(value) + "</td></tr>";
  }
  page += "</table>\n";
  page += console_paragraph([&](std::ostream& out) { print_machine(out, results); });
  page += console_paragraph([&](std::ostream& out) { print_rounds(out, results, figures); });
}

void write_ratio_maps(std::string& page, const Figures& figures) {
  // The predicate accepts every ratio, so these maps hold all orders, while the headlines above
  // them on the page are a selection.
  const std::vector<RatioGrid> grids = ratio_grids(figures, [](const Ratio&) { return true; });
  if (grids.empty()) {
    page += R"(<p class="note">No family ratios: no row ran in pairs with its family's direct order.</p>)"
            "\n";
    return;
  }
  page += "<p>Each program's " + html_text(leading_measure) +
          " (* wider than the run's ratio precision); under it the ratio of net times with its interval where "
          "there is one: " +
          html_text(net_ratio_reason) + ". Blue is faster than the direct order, red slower.</p>\n";
  page += "<div class=\"maps\">\n";
  for (const RatioGrid& grid : grids) {
    page += fmt::format(R"(<table class="heat"><caption>{} family, relative to {}</caption><tr><th class="name">)"
                        R"(program \ order</th>)",
                        html_text(grid.family), html_text(grid.baseline));
    for (const std::int32_t order : grid.orders) {
      page += fmt::format("<th>{}</th>", order);
    }
    page += "</tr>";
    for (const std::string& program : grid.programs) {
      page += "<tr><td class=\"name\">" + html_text(program) + "</td>";
      for (const std::int32_t order : grid.orders) {
        // A program may have no ratio at one of the grid's orders. Its cell is still written, with
        // a dash, because leaving it out would shift the later cells under the wrong orders.
        const Ratio* ratio = grid.at(program, order);
        if (ratio == nullptr) {
          page += fmt::format("<td>{}</td>", none);
          continue;
        }
        // Holds markup of its own, so it goes into the cell below without escaping; it is made of
        // fixed text and formatted numbers only.
        const std::string net =
            ratio->net_ratio ? "<br><small>net " + fixed_text(ratio->net_ratio->value, 2) + " (" +
                                   range_text(ratio->net_ratio->interval.low, ratio->net_ratio->interval.high, 2) +
                                   ")</small>"
                             : std::string();
        // The colour comes from the unrounded ratio. A ratio of 0.934 with an interval from 0.921
        // to 0.947, short of its target precision, reads "0.93 *" with "0.92–0.95" under it, and
        // the count of pairs appears on hovering.
        page += fmt::format(R"(<td style="background:{}" title="{} pairs">{}{}<br><small>{}</small>{}</td>)",
                            heat_colour(ratio->ratio), ratio->pairs, fixed_text(ratio->ratio, 2),
                            ratio->short_of_target ? " *" : "", range_text(ratio->interval.low, ratio->interval.high, 2),
                            net);
      }
      page += "</tr>";
    }
    page += "</table>\n";
  }
  page += "</div>\n";
}

// The rows that are compared with one another, a family at one order, with
// their runs on the axis they share.
struct SampleGroup {
  std::vector<std::size_t> rows; // places in the rows' figures
  // Parallel to `rows`, as `lanes` is: the same place in all three belongs to one row. The lanes
  // keep pointers to these inner vectors, so nothing may be added here once the lanes are made.
  std::vector<std::vector<double>> seconds;
  std::vector<SampleLane> lanes;
  // Holds zeros only until sample_groups sets it from the finished lanes.
  SampleAxis axis{0, 0};
};

// Every group, and for each row with counted runs its group and its place in it.
struct SampleGroups {
  std::vector<SampleGroup> groups;
  // Keyed by the row's index, the pair being the group and then the place within it. As the map is
  // ordered, walking it visits the rows in the order of the results, not group by group.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> place_of;
};

// Works in two passes: the first files each row under its family and order and copies its runs,
// the second makes the lanes and the axis of each group. Rows without a summary are passed over,
// so they have no entry in `place_of`. Rows of a family that have no order share a group of their
// own.
SampleGroups sample_groups(const std::vector<RowFigures>& rows) {
  SampleGroups grouped;
  std::map<std::pair<std::string, std::optional<std::int32_t>>, std::size_t> group_of;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows[index].summary == nullptr) {
      continue;
    }
    // The value offered is the index a new group would get, and is used only when the key is new.
    // Two rows of one family at order 8 and then one at order 16 land in groups 0, 0 and 1, at
    // places 0, 1 and 0.
    const auto [found, added] = group_of.try_emplace({rows[index].row->family, rows[index].row->order},
                                                     grouped.groups.size());
    if (added) {
      grouped.groups.emplace_back();
    }
    // Taken only after a new group has been added, because adding one can move the groups and
    // would leave an earlier reference dangling.
    SampleGroup& group = grouped.groups[found->second];
    // Must come before the row is pushed: the size of the group is at this moment the place the
    // row is about to take.
    grouped.place_of[index] = {found->second, group.rows.size()};
    group.rows.push_back(index);
    group.seconds.push_back(wall_seconds_of(*rows[index].row));
  }
  // The lanes point into the runs, which are all in place now.
  for (SampleGroup& group : grouped.groups) {
    for (std::size_t place = 0; place < group.rows.size(); ++place) {
      const RowFigures& row = rows[group.rows[place]];
      group.lanes.push_back({row.row->program, &group.seconds[place], &row.summary->wall});
    }
    group.axis = axis_of(group.lanes);
  }
  // Returning moves the groups at most, and moving a vector leaves its elements where they are, so
  // the lanes' pointers stay good. A copy of the result would not have this: its lanes would still
  // point into the runs of the original.
  return grouped;
}

// Used both for the link around a row's strip and for the id of its detail, so that the two cannot
// drift apart.
std::string detail_id(std::size_t index) { return "detail-" + std::to_string(index); }

// Writes each row in one of three forms, all covering the fifteen columns: a failed row with its
// reason, a passed row without a summary, and a full row. The first two have five cells of their
// own and one that spans the other ten, so a new column means changing both spans as well as the
// headings.
void write_rows(std::string& page, const std::vector<RowFigures>& rows, const SampleGroups& grouped) {
  page += R"(<p>Click a heading to sort. Times are wall times in milliseconds; the strip shows every counted )"
          R"(run of the row, its median as a line in the band of its 95 % interval, on the axis it shares with )"
          R"(the rest of its family at its order; click it for the detail.</p>)"
          "\n";
  page += sortable_table("rows", {{"program", false},
                                  {"family", false},
                                  {"order", true},
                                  {"check", false},
                                  {"runs", true},
                                  {"median ms", true},
                                  {"95 % interval ms", true},
                                  {"net ms", true},
                                  {"net interval ms", true},
                                  {"ns/step", true},
                                  {"predicted ns/step", true},
                                  {"bound", false},
                                  {"efficiency", true},
                                  {"ratio", true},
                                  {"samples", false}});
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const RowFigures& row = rows[index];
    page += "<tr>" + name_cell(row.row->program) + name_cell(row.row->family) + order_cell(row.row->order);
    if (!row.row->passed()) {
      // The reason is shown, but the key is the bare word "failed", so that sorting by this column
      // keeps the failed rows together whatever their reasons.
      page += cell(std::string(name_of(row.row->verdict)) + ": " + row.row->reason, "failed", "name failed") +
              cell(std::to_string(row.row->samples.size()), std::to_string(row.row->samples.size())) +
              R"(<td colspan="10"></td></tr>)" + "\n";
      continue;
    }
    const RowSummary* summary = row.summary;
    page += cell("ok", "ok", "name") + cell(std::to_string(row.row->samples.size()),
                                            std::to_string(row.row->samples.size()));
    if (summary == nullptr) {
      page += R"(<td colspan="10"></td></tr>)"
              "\n";
      continue;
    }
    const stats::Summary& wall = summary->wall;
    // An interval is shown as text but sorts by its lower end, in seconds like the median's key.
    page += number_cell(wall.median, 3, 1000.0) +
            cell(range_text(wall.interval.low, wall.interval.high, 3, 1000.0), shortest_text(wall.interval.low));
    if (row.net != nullptr) {
      page += number_cell(row.net->net.value, 3, 1000.0) +
              cell(range_text(row.net->net.low, row.net->net.high, 3, 1000.0), shortest_text(row.net->net.low));
    } else {
      page += cell(none, "") + cell(none, "");
    }
    // No scale here, unlike the columns before: the time per step is held in nanoseconds already.
    // It can be missing even when the row has a net time.
    page += number_cell(row.net != nullptr && row.net->per_step_ns ? std::optional(row.net->per_step_ns->value)
                                                                   : std::nullopt,
                        3);
    const RowExplanation* explained = row.explained;
    // Without an explanation all three predicted columns get a dash. With one, the efficiency may
    // still be missing, since it is optional on its own.
    page += number_cell(explained != nullptr ? std::optional(explained->prediction.ns_per_step) : std::nullopt, 3) +
            (explained != nullptr ? name_cell(std::string(bound_name(explained->prediction.bound))) : cell(none, "")) +
            number_cell(explained != nullptr ? explained->efficiency : std::nullopt, 2) +
            number_cell(row.ratio != nullptr ? std::optional(row.ratio->ratio) : std::nullopt, 3);
    // The lookup cannot fail as long as `grouped` was made from these same rows: sample_groups
    // leaves out only rows without a summary, and those were dealt with above.
    const auto [group, place] = grouped.place_of.at(index);
    page += "<td><a href=\"#" + detail_id(index) + "\">" +
            strip_plot_svg(grouped.groups[group].lanes[place], grouped.groups[group].axis) + "</a></td></tr>\n";
  }
  page += "</tbody></table>\n";
}

// Where the predicted time per step, bound and efficiency of the table come
// from, or why the rows have none.
void write_prediction_note(std::string& page, const RunExplanation& explained) {
  // `missing` is both the flag and the wording: when it is set, it holds the reason that is shown
  // in place of the note.
  if (explained.missing) {
    page += "<p class=\"note\">" + html_text(*explained.missing) + "</p>\n";
    return;
  }
  page += "<p>Predicted from the machine's limits (" + html_text(explained.limits_from) +
          "; instructions and branches: " + html_text(explained.counts_from) + "): " +
          html_text(prediction_model) +
          ". The bound is the limit that takes most of the predicted time; efficiency is the measured net time "
          "per step over the predicted.</p>\n";
}

// Each row's runs beside those of the rows it is compared with, one closed
// detail per row that its strip opens.
void write_details(std::string& page, const std::vector<RowFigures>& rows, const SampleGroups& grouped) {
  if (grouped.groups.empty()) {
    page += R"(<p class="note">No row has counted runs.</p>)"
            "\n";
    return;
  }
  page += "<p>Each row's runs on one axis with the rest of its family at the same order, the row in dark; "
          "hover over a lane for its figures.</p>\n";
  // Walks the map by row index, so the details stand in the order the table has before any
  // sorting. Every row in the map has a summary, so it is used without a check.
  for (const auto& [index, where] : grouped.place_of) {
    const SampleGroup& group = grouped.groups[where.first];
    const Row& row = *rows[index].row;
    const stats::Summary& wall = rows[index].summary->wall;
    // The group contains the row itself, so its size is at least 1 and the subtraction cannot
    // wrap. In a group of three the summary ends with "beside 2 other rows"; a row alone in its
    // group gets no such ending.
    const std::size_t others = group.rows.size() - 1;
    const std::string beside =
        others == 0 ? std::string()
                    : fmt::format(", beside {} other row{} of the {} family", others, others == 1 ? "" : "s",
                                  html_text(row.family));
    page += fmt::format(R"(<details class="detail" id="{}"><summary>{}: {} runs, median {} ms (95 % interval )"
                        R"({} ms){}</summary>)",
                        detail_id(index), html_text(row_key(row.program, row.order)), row.samples.size(),
                        fixed_text(wall.median * 1000.0, 3),
                        range_text(wall.interval.low, wall.interval.high, 3, 1000.0), beside);
    // The second argument is the place of this row's lane, the one drawn dark. The axis is the
    // same one the strips in the table use, so a strip and its detail can be compared by eye.
    page += samples_figure_svg(group.lanes, where.second, group.axis) + "</details>\n";
  }
}

// Gives one list item to each headline. When there are none, it says so with the same note as the
// ratio maps, so that the section is not left empty.
void write_headlines(std::string& page, const Figures& figures) {
  const std::vector<std::string> headlines = family_headlines(figures);
  if (headlines.empty()) {
    page += R"(<p class="note">No family ratios: no row ran in pairs with its family's direct order.</p>)"
            "\n";
    return;
  }
  page += "<p>" + headline_caption() +
          " (the heat maps below hold every order):</p>\n<ul class=\"found\" id=\"found\">";
  for (const std::string& headline : headlines) {
    page += "<li>" + html_text(headline) + "</li>";
  }
  page += "</ul>\n";
}

void write_pictures(std::string& page, const ReportContext& context) {
  if (context.pictures.empty()) {
    page += R"(<p class="note">No pictures in this folder: a timed run draws them with gnuplot, unless it )"
            R"(ran with --no-plot or gnuplot is not installed.</p>)"
            "\n";
    return;
  }
  for (const ReportPicture& picture : context.pictures) {
    // The title serves twice, as the alternative text and as the caption, hence the numbered
    // fields. The image bytes are written into the page in base64, four characters for every three
    // bytes, so large pictures make the page larger by more than their own size.
    page += fmt::format(R"(<figure><img alt="{0}" src="data:image/png;base64,{1}"><figcaption>{0}</figcaption>)"
                        "</figure>\n",
                        html_text(picture.title), base64_text(picture.png));
  }
}

// The time per step of each timed row by program and order, to stand beside
// its counts.
std::map<std::pair<std::string, std::int32_t>, double> time_per_step(const Results& results,
                                                                      const Figures& figures) {
  std::map<std::pair<std::string, std::int32_t>, double> times;
  for (const RowFigures& row : rows_with_figures(results, figures)) {
    if (row.row->order && row.net != nullptr && row.net->per_step_ns) {
      // Reached only by rows that have an order, a net time and a time per step; the others stay
      // out of the map and write_counts shows a dash for them. Should a program appear twice at
      // one order, the later row's time replaces the earlier one.
      times[{row.row->program, *row.row->order}] = row.net->per_step_ns->value;
    }
  }
  return times;
}

// Adds up the named events of one row and relates the sum to the row's order. If one event is
// missing there is no result at all, because a partial sum would pass for the whole: 300 read
// misses without a count of write misses give a dash, not a figure based on 300.
std::optional<double> count_per_step(const CounterRow& row, std::initializer_list<std::string_view> events) {
  std::int64_t total = 0;
  for (const std::string_view event : events) {
    const std::optional<std::int64_t> count = row.count_of(event);
    if (!count) {
      return std::nullopt;
    }
    total += *count;
  }
  return per_step(total, row.order);
}

void write_counts(std::string& page, const Results& results, const Figures& figures, const ReportContext& context) {
  if (!context.counters) {
    page += "<p class=\"note\">" + html_text(context.counters_note) + "</p>\n";
    return;
  }
  const auto timed = time_per_step(results, figures);
  page += "<p>The kernel's counts per inner step from the counters run in this folder (" +
          html_text(context.counters->date) + "), beside the net time per step of the timed run.</p>\n";
  page += sortable_table("counts", {{"program", false},
                                    {"order", true},
                                    {"source", false},
                                    {"ns/step", true},
                                    {"instructions/step", true},
                                    {"data reads/step", true},
                                    {"L1d misses/step", true},
                                    {"LL misses/step", true},
                                    {"check", false}});
  // The counters run decides which rows appear. A program that was timed but not counted has no
  // row here, while one that was counted but not timed has a dash for its time.
  for (const CounterRow& row : context.counters->rows) {
    const auto found = timed.find({row.program, row.order});
    page += "<tr>" + name_cell(row.program) + order_cell(row.order) + name_cell(row.source) +
            number_cell(found == timed.end() ? std::nullopt : std::optional(found->second), 3) +
            number_cell(count_per_step(row, {"instructions"}), 3) +
            number_cell(count_per_step(row, {"data_reads"}), 3) +
            number_cell(count_per_step(row, {"l1d_read_misses", "l1d_write_misses"}), 4) +
            number_cell(count_per_step(row, {"ll_misses"}), 4) +
            (row.passed() ? cell("ok", "ok", "name") : cell(row.reason, "failed", "name failed")) + "</tr>\n";
  }
  page += "</tbody></table>\n";
}

// Returns the first row with the same program and order, or null when the run has none. The
// pointer leads into `run`, which must outlive its use.
const ViewRow* matching_row(const RunView& run, const ComparedRow& row) {
  for (const ViewRow& candidate : run.rows) {
    if (candidate.program == row.program && candidate.order == row.order) {
      return &candidate;
    }
  }
  return nullptr;
}

// Each row against the previous run's through the gate of compare: the rows
// a compare of the two files would mark, and no others.
void write_previous(std::string& page, const Results& results, const ReportContext& context) {
  if (!context.previous) {
    page += "<p class=\"note\">" + html_text(context.previous_note) + "</p>\n";
    return;
  }
  const RunView& previous = *context.previous;
  ComparisonSettings settings;
  // The run's own recorded seed is used, so that writing the report does not bring in a different
  // one.
  settings.seed = results.settings.seed;
  // The order of the two runs matters: the previous one comes first, as the one compared against,
  // and this run second, which is why its cells are read at index 1 below.
  const Comparison comparison = compare_runs({previous, view_of(results, "this run")}, settings);
  page += "<p>Against " + html_text(describe_run(previous)) + ", revision " +
          html_text(previous.fact("revision")) + ": each row's median wall time over the previous run's. " +
          html_text(comparison_words::method_text(comparison)) + "</p>\n";
  for (const std::string& note : comparison.notes) {
    page += "<p class=\"note\">" + html_text(note) + "</p>\n";
  }
  page += sortable_table("previous", {{"program", false},
                                      {"order", true},
                                      {"previous ms", true},
                                      {"previous interval ms", true},
                                      {"this run ms", true},
                                      {"this/previous", true},
                                      {"95 % interval", true},
                                      {"change", false}});
  for (const ComparedRow& row : comparison.rows) {
    const Cell& now = row.cells[1];
    const ViewRow* before = matching_row(previous, row);
    if (!now.ratio || !now.ratio_interval || before == nullptr) {
      continue; // a row either run failed or has no samples of
    }
    const std::string before_interval =
        before->interval ? range_text(before->interval->low, before->interval->high, 3, 1000.0) : std::string(none);
    // An empty change means that compare would not mark the row. It is put into words so that the
    // row does not look as if it had been left out of the comparison.
    std::string change = comparison_words::columns_of(row, 1, comparison.measure).change;
    if (change.empty()) {
      change = "no change past the threshold";
    }
    // The ratio's cell is formatted by hand because `cell` can set classes but not a background.
    // It keeps the same convention, the full ratio as the key and the rounded one as the text.
    page += "<tr>" + name_cell(row.program) + order_cell(row.order) + number_cell(before->median_seconds, 3, 1000.0) +
            cell(before_interval, before_interval) + number_cell(now.value, 3, 1000.0) +
            fmt::format(R"(<td style="background:{}" data-key="{}">{}</td>)", heat_colour(*now.ratio),
                        shortest_text(*now.ratio), fixed_text(*now.ratio, 3)) +
            cell(range_text(now.ratio_interval->low, now.ratio_interval->high, 3), shortest_text(now.ratio_interval->low)) +
            cell(change, change, "name") + "</tr>\n";
  }
  page += "</tbody></table>\n";
}

} // namespace

// Pairs the files a report may show with their captions. The files are picked by their place in
// the arrays of names, so reordering one of those arrays would put a caption under the wrong
// picture without any error.
std::vector<PictureFile> report_pictures() {
  return {{std::string(plot_file_names[3]), "Processor time over the family's direct order, the median of the "
                                            "pairs' ratios"},
          {std::string(plot_file_names[5]), "Net time per inner step against the order"},
          {std::string(explained_plot_names[3]), "Predicted from the machine's limits and measured time per inner step"},
          {std::string(misses_plot_names[3]), "Simulated cache misses per inner step, from the counters run"},
          {SvgAndPng(comparison_plot_stem).png, "The builds compared"}};
}

std::string html_report(const Results& results, const Figures& figures, const ReportContext& context) {
  // Escaped once here, as it goes into both the title and the first paragraph.
  const std::string summary = html_text(build_summary(results.build, results.machine));
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     // No icon to fetch: the page loads nothing.
                     "<link rel=\"icon\" href=\"data:,\">\n<title>loopwalk report: " +
                     summary + "</title>\n<style>" + std::string(style) + "</style>\n</head>\n<body>\n";
  page += "<h1>loopwalk report</h1>\n<p>" + summary + "</p>\n";
  write_warnings(page, results, figures);
  page += "<h2 id=\"found-heading\">What the run found</h2>\n";
  write_headlines(page, figures);
  page += "<h2 id=\"build\">Build and machine</h2>\n";
  write_facts(page, results, figures);
  page += "<h2 id=\"pictures\">Pictures</h2>\n";
  write_pictures(page, context);
  page += "<h2 id=\"ratios\">Family ratios</h2>\n";
  write_ratio_maps(page, figures);
  // Made once and handed to both the table and the details, since the links between them rest on
  // the same indices. `grouped` has to stay alive until write_details returns, because its lanes
  // are read there again.
  const std::vector<RowFigures> rows = rows_with_figures(results, figures);
  const SampleGroups grouped = sample_groups(rows);
  page += "<h2 id=\"table\">Rows</h2>\n";
  write_prediction_note(page, figures.explained);
  write_rows(page, rows, grouped);
  page += "<h2 id=\"details\">Runs of each row beside the rows it is compared with</h2>\n";
  write_details(page, rows, grouped);
  page += "<h2 id=\"steps\">Counts per step</h2>\n";
  write_counts(page, results, figures, context);
  page += "<h2 id=\"history\">Against the previous run of this build</h2>\n";
  write_previous(page, results, context);
  // The script comes last because it looks for the sortable tables as soon as it runs, and would
  // miss those not yet read. It also opens the detail named in the address, if there is one, which
  // has to exist by then.
  page += "<script>" + std::string(sort_script) + "</script>\n</body>\n</html>\n";
  return page;
}

} // namespace loopwalk::report
