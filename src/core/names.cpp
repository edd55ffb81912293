/*
 * Turns name definitions into trees, swaps every Name node of a formula for its definition, checks
 * proposed names, and stores names on the sheet. resolve_names walks the tree with a stack of
 * frames, one per name being expanded, and keeps a parallel list of open names so that a name met
 * inside its own expansion is caught. validate_name checks the characters, then lexes the
 * upper-cased name to reject booleans and cell references. The Sheet methods store names
 * upper-cased, so set, get and remove ignore case.
 */
#include "core/names.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/builtins.h"
#include "core/lexer.h"
#include "core/parser.h"
#include "core/sheet.h"
#include "core/unicode.h"

namespace tabrix {
namespace names {

Result<AstNode, FormulaError> parse_definition(std::string_view text) {
  // Only text starting with "=" is a formula; otherwise a finite numeric reading becomes a Number,
  // and any other text, including a non-finite reading, stays a String unchanged.
  if (!text.empty() && text[0] == '=') {
    auto tree = Parser::parse(text);
    if (!tree) return fail(parse_failure(std::move(tree.error())));
    return std::move(*tree);
  }
  if (auto x = parse_number(text); x && std::isfinite(*x)) return AstNode(AstNode::Number{*x});
  return AstNode(AstNode::String{std::string(text)});
}

Result<AstNode, FormulaError> resolve_names(AstNode tree, const OrderedMap<std::string>& names) {
  // One frame per name being expanded: the nodes still to visit inside its definition. The
  // outermost frame is the formula itself.
  struct Frame {
    std::string name;
    std::vector<AstNode*> pending;
  };
  std::vector<Frame> frames;
  // The root frame has an empty name, so finishing it pops nothing from `visiting`.
  frames.push_back({"", {&tree}});
  std::vector<std::string> visiting;  // copies: frames move when their vector grows
  std::vector<AstNode*> children;
  size_t expanded = 0;  // nodes visited inside definitions
  while (!frames.empty()) {
    if (frames.back().pending.empty()) {
      // Closing a frame ends that name's chain, so a name used twice side by side is not circular;
      // only reuse inside its own expansion is.
      if (!frames.back().name.empty()) visiting.pop_back();
      frames.pop_back();
      continue;
    }
    AstNode* node = frames.back().pending.back();
    frames.back().pending.pop_back();
    // Only nodes popped above the root frame count, so the formula's own nodes never use up the
    // budget.
    if (frames.size() > 1 && ++expanded > kMaxExpandedNodes)
      return fail(FormulaError::value("names expand too far"));
    if (auto* name = node->get_if<AstNode::Name>()) {
      const std::string* definition = names.find(name->name);
      if (!definition) return fail(FormulaError::name());
      if (std::find(visiting.begin(), visiting.end(), name->name) != visiting.end())
        return fail(FormulaError::circular());
      // frames.size() includes the root, so names nested 1000 deep pass and the 1001st fails.
      if (frames.size() > kMaxNameNesting)
        return fail(FormulaError::value("names nested too deeply"));
      auto parsed = parse_definition(*definition);
      if (!parsed) return fail(std::move(parsed.error()));
      // The key is copied first because `name` points into the node that the next line overwrites.
      std::string key = name->name;
      *node = std::move(*parsed);  // the Name node becomes the definition's root
      visiting.push_back(key);
      frames.push_back({std::move(key), {node}});
      continue;
    }
    children.clear();
    for_each_child(*node, [&](AstPtr& c) { children.push_back(c.get()); });
    auto& pending = frames.back().pending;
    // Children go in reversed so pop_back takes the leftmost first; this fixes which error is
    // reported when several names fail.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return tree;
}

std::optional<std::string> validate_name(std::string_view name) {
  auto invalid = [&](std::string_view why) {
    return "Invalid name " + quoted_form(name) + ": " + std::string(why);
  };
  // This message has no "Invalid name" prefix.
  if (name.empty()) return "Name must not be empty";
  if (!is_ascii_letter(name[0]) && name[0] != '_')
    return invalid("must start with a letter or underscore");
  for (char c : name.substr(1))
    if (!is_ascii_alnum(c) && c != '_')
      return invalid("only letters, digits, and underscores allowed");
  // After the character checks, lexing shows whether the name reads as another token, e.g. "ab12"
  // lexes to CellRef "AB12". A lexing failure skips both checks.
  std::string upper = to_upper_full(name);
  auto tokens = Lexer(upper).tokenize();
  if (tokens && !tokens->empty()) {
    TokenType first = tokens->front().token_type;
    if (first == TokenType::Boolean) return invalid("shadows a boolean literal");
    if (first == TokenType::CellRef) return invalid("looks like a cell reference");
  }
  if (find_builtin(upper)) return invalid("shadows a built-in function");
  return std::nullopt;
}

}  // namespace names

SheetStatus Sheet::set_name(std::string_view name, std::string definition) {
  if (auto message = names::validate_name(name)) return SheetError::bad_name(std::move(*message));
  // Formula definitions are parsed now so that syntax errors surface as BadDefinition; number and
  // text definitions are never rejected.
  if (!definition.empty() && definition[0] == '=') {
    auto parsed = Parser::parse(definition);
    if (!parsed) return SheetError::bad_definition(std::move(parsed.error()));
  }
  // Redefining a present name keeps its place in the map.
  names_.set(to_upper_full(name), std::move(definition));
  names_changed();
  return recalculate();
}

SheetStatus Sheet::remove_name(std::string_view name) {
  // An absent name is not an error; the sheet still recalculates.
  names_.erase(to_upper_full(name));
  names_changed();
  return recalculate();
}

const std::string* Sheet::get_name(std::string_view name) const {
  return names_.find(to_upper_full(name));
}

}  // namespace tabrix
