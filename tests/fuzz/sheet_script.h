// A sheet driven by a script of operations, one a line: an operation letter, a cell id or
// name up to the first space, and the rest as text.
//
//   s<id> <text>    set_cells([(id, text)])         n<name> <text>  set_name(name, text)
//   r<name>         remove_name(name)               p<id> <rows>    pin_value(id, rows), rows
//   u<id>           unpin_value(id)                                 split at ";" and ","
//   f               registers LATE (a function that counts its arguments), once
//   d               registers the date/time pack, once
//   k               registers the standard pack without its random functions, once
//
// Each of f, d and k also recalculates. The clock the date/time pack's NOW, TODAY and
// UTCNOW read stands still during an operation and moves on by seven hours before the
// next, so that volatile formulas change between recalculations but not within one (the
// reference pass then agrees). The random functions are left out because no two
// evaluations of them agree. Lines past the 64th and unknown letters are ignored. Shared by
// the recalculation fuzz target and the recalculation tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sheet.h"
#ifdef TABRIX_WITH_DATETIME
#include "datetime/datetime_pack.h"
#include "datetime/functions.h"
#endif
#ifdef TABRIX_WITH_STANDARD
#include "core/pack_function.h"
#include "standard/functions.h"
#endif

namespace tabrix::script {

class Late final : public CustomFunction {
 public:
  std::string name() const override { return "LATE"; }
  Result<CellValue, std::string> call(const std::vector<CellValue>& args) const override {
    return CellValue::number(double(args.size()));
  }
};

#ifdef TABRIX_WITH_DATETIME
// The script's clock: a fixed instant in 2026, moved on by `tick`.
inline int64_t& clock_seconds() {
  static int64_t seconds = 1'780'000'000;
  return seconds;
}
inline datetime::ClockReading script_clock() {
  return {clock_seconds(), 0};
}

// Installs the script's clock for one run and restores the previous one afterwards.
class ScriptClock {
 public:
  ScriptClock() : previous_(datetime::set_clock(script_clock)) {}
  ~ScriptClock() { datetime::set_clock(previous_); }
  ScriptClock(const ScriptClock&) = delete;
  ScriptClock& operator=(const ScriptClock&) = delete;
  void tick() { clock_seconds() += 7 * 3600; }

 private:
  datetime::Clock previous_;
};
#else
struct ScriptClock {
  void tick() {}
};
#endif

// Registers a pack once: the first time its letter comes, later ones are ignored.
inline void register_pack(Sheet& sheet, char op) {
  switch (op) {
#ifdef TABRIX_WITH_DATETIME
    case 'd':
      datetime::register_on_sheet(sheet);
      break;
#endif
#ifdef TABRIX_WITH_STANDARD
    case 'k':
      for (const PackEntry* e : standard::standard_entries())
        if (!e->is_volatile()) sheet.register_function(std::make_shared<PackFunction>(*e));
      break;
#endif
    case 'f':
      sheet.register_function(std::make_shared<Late>());
      break;
    default:
      break;
  }
}

inline std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    size_t end = s.find(at, start);
    out.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

inline std::vector<std::vector<CellValue>> pin_rows(std::string_view text) {
  std::vector<std::vector<CellValue>> rows;
  for (std::string_view row : split(text, ';')) {
    auto& out = rows.emplace_back();
    for (std::string_view cell : split(row, ','))
      if (auto x = parse_number(cell))
        out.push_back(CellValue::number(*x));
      else
        out.push_back(CellValue::string(std::string(cell)));
  }
  return rows;
}

// Runs the script on a new sheet. Fails as the sheet operations do (a recalculation checked
// against the full pass throws on a disagreement).
inline void run(std::string_view data) {
  Sheet sheet;
  ScriptClock clock;
  std::string registered;  // the letters of the packs registered
  size_t operations = 0;
  for (std::string_view line : split(data, '\n')) {
    if (line.empty() || ++operations > 64) continue;
    clock.tick();
    const char op = line[0];
    line.remove_prefix(1);
    const size_t space = line.find(' ');
    const std::string key(line.substr(0, space));
    const std::string text(space == std::string_view::npos ? "" : line.substr(space + 1));
    switch (op) {
      case 's':
        sheet.set_cells({{key, text}});
        break;
      case 'n':
        sheet.set_name(key, text);
        break;
      case 'r':
        sheet.remove_name(key);
        break;
      case 'p':
        sheet.pin_value(key, pin_rows(text));
        break;
      case 'u':
        sheet.unpin_value(key);
        break;
      case 'f':
      case 'd':
      case 'k':
        if (registered.find(op) == std::string::npos) register_pack(sheet, op);
        registered += op;
        sheet.recalculate();
        break;
      default:
        break;
    }
  }
}

}  // namespace tabrix::script
