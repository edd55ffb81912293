// A sheet's contents taken out and put back as a whole: the saved form, copies and the
// structural edits all go through these two operations.
#include "core/sheet.h"

namespace tabrix {

SheetContents Sheet::contents() const {
  SheetContents out;
  out.inputs.reserve(inputs_.size());
  for (const auto& [id, text] : inputs_) {
    if (const CellValue* typed = typed_.find(id)) {
      out.inputs.emplace_back(id, CellInput(*typed));
    } else {
      out.inputs.emplace_back(id, CellInput(text));
    }
  }
  out.names.reserve(names_.size());
  for (const auto& [name, definition] : names_) out.names.emplace_back(name, definition);
  out.pins.reserve(pins_.size());
  for (const auto& [anchor, array] : pins_) out.pins.emplace_back(anchor, *array);
  return out;
}

SheetStatus Sheet::replace_contents(SheetContents contents) {
  // Build the new maps first: an allocation failure then leaves the sheet as it was.
  OrderedMap<std::string> inputs;
  OrderedMap<CellValue> typed;
  for (auto& [id, input] : contents.inputs) {
    if (auto* raw = std::get_if<std::string>(&input)) {
      typed.erase(id);
      if (raw->empty()) {
        inputs.erase(id);
      } else {
        inputs.set(id, std::move(*raw));
      }
      continue;
    }
    CellValue& value = std::get<CellValue>(input);
    inputs.set(id, registry_->render(value));
    typed.set(id, std::move(value));
  }
  OrderedMap<std::string> names;
  for (auto& [name, definition] : contents.names) names.set(name, std::move(definition));
  OrderedMap<SharedArray> pins;
  for (auto& [anchor, array] : contents.pins)
    pins.set(anchor, std::make_shared<const ArrayValue>(std::move(array)));
  CellValues values;
  SpillState spill;
  std::swap(inputs_, inputs);
  std::swap(typed_, typed);
  std::swap(names_, names);
  std::swap(pins_, pins);
  std::swap(values_, values);
  std::swap(spill_, spill);
  // Everything recalculation kept refers to the maps just replaced.
  names_changed();
  return recalculate();
}

}  // namespace tabrix
