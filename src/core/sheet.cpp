// Sheet storage: inputs, typed values, reads and registration. Recalculation is in
// recalc.cpp, spill placement and pins in spill.cpp, named ranges in names.cpp.
#include "core/sheet.h"

#include <cstdlib>

namespace tabrix {

Sheet::Sheet() : Sheet(std::make_shared<Registry>()) {}

Sheet::Sheet(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {
  const char* check = std::getenv("TABRIX_RECALC_CHECK");
  check_against_full_pass_ = check && *check && std::string_view(check) != "0";
}

namespace {

bool is_formula_text(std::string_view text) {
  return !text.empty() && text[0] == '=';
}

}  // namespace

void Sheet::apply_raw(const std::string& id, const std::string& raw) {
  const bool was_typed = !typed_.empty() && typed_.erase(id);
  // Only one literal text replacing another leaves the plan of recalculation as it was.
  const std::string* old = inputs_.find(id);
  // A new literal is noted for the plan to take in, unless it would move the inputs or comes
  // with so many others (a load) that a new plan is the cheaper way.
  constexpr size_t kMaxAddedLiterals = 256;
  if (!was_typed && !old && !raw.empty() && !is_formula_text(raw) && !inputs_.full() &&
      added_literals_.size() < kMaxAddedLiterals)
    added_literals_.push_back(id);
  else if (was_typed || !old || raw.empty() || is_formula_text(*old) != is_formula_text(raw))
    structure_changed();
  else if (*old != raw)
    (is_formula_text(raw) ? formula_edits_ : literal_edits_).push_back(id);
  if (!raw.empty()) {
    inputs_.set(id, raw);
  } else {
    inputs_.erase(id);
    values_.erase(id);
  }
}

SheetStatus Sheet::set_cells(const std::vector<std::pair<std::string, std::string>>& changes) {
  // A large batch of new cells is stored without moving the map as it grows.
  // The recalculation plan points into the map: moving it changes the structure.
  // Room to spare is left too, so that the cells added after a large load do not move it.
  if (changes.size() > 64 &&
      inputs_.reserve(inputs_.size() + changes.size() + (inputs_.size() + changes.size()) / 4))
    structure_changed();
  for (const auto& [id, raw] : changes) apply_raw(id, raw);
  return recalculate();
}

SheetStatus Sheet::set_cells_typed(std::vector<std::pair<std::string, CellInput>> changes) {
  for (auto& [id, input] : changes) {
    if (auto* raw = std::get_if<std::string>(&input)) {
      apply_raw(id, *raw);
      continue;
    }
    CellValue& v = std::get<CellValue>(input);
    std::string text = registry_->render(v);
    // An input whose text turns empty or stops being empty starts or stops blocking spills.
    const std::string* old = inputs_.find(id);
    if (!typed_.contains(id) || !old || old->empty() != text.empty())
      structure_changed();
    else
      literal_edits_.push_back(id);
    typed_.set(id, std::move(v));
    inputs_.set(id, std::move(text));
  }
  return recalculate();
}

CellValue Sheet::get(std::string_view cell_id) const {
  if (const CellValue* v = spill_.placed.find(cell_id)) return *v;
  const CellValue* v = values_.find(cell_id);
  return v ? *v : CellValue();
}

std::optional<CustomValue> Sheet::try_parse(std::string_view type_tag, std::string_view raw,
                                            std::string_view options) const {
  const CustomTypeHandler* handler = registry_->find_type(type_tag);
  if (!handler) return std::nullopt;
  return handler->parse_with(raw, options);
}

Registry& Sheet::mutable_registry() {
  // Copy on write: evaluators of an earlier recalculation may still share the registry.
  if (registry_.use_count() > 1) registry_ = std::make_shared<Registry>(*registry_);
  return *registry_;
}

RegistryStatus Sheet::register_type(std::shared_ptr<const CustomTypeHandler> handler) {
  return mutable_registry().register_type(std::move(handler));
}

RegistryStatus Sheet::register_function(std::shared_ptr<const CustomFunction> function) {
  return mutable_registry().register_function(std::move(function));
}

}  // namespace tabrix
