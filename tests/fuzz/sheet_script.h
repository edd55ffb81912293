// A sheet driven by a script of operations, one a line: an operation letter, a cell id or
// name up to the first space, and the rest as text.
//
//   s<id> <text>    set_cells([(id, text)])         n<name> <text>  set_name(name, text)
//   r<name>         remove_name(name)               p<id> <rows>    pin_value(id, rows), rows
//   u<id>           unpin_value(id)                                 split at ";" and ","
//   f               registers LATE (a function that counts its arguments), once
//
// Lines past the 64th and unknown letters are ignored. Shared by the recalculation fuzz
// target and the recalculation tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sheet.h"

namespace tabrix::script {

class Late final : public CustomFunction {
 public:
  std::string name() const override { return "LATE"; }
  Result<CellValue, std::string> call(const std::vector<CellValue>& args) const override {
    return CellValue::number(double(args.size()));
  }
};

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
  bool registered = false;
  size_t operations = 0;
  for (std::string_view line : split(data, '\n')) {
    if (line.empty() || ++operations > 64) continue;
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
        if (!registered) sheet.register_function(std::make_shared<Late>());
        registered = true;
        sheet.recalculate();
        break;
      default:
        break;
    }
  }
}

}  // namespace tabrix::script
