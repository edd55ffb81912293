// One declaration per Python callable. Each function and method is declared once, as the text
// signature Python shows for it:
//
//   using CellIdSig = Signature<"cell_id(row, col)">;
//   using GetSig = Signature<"get($self, cell_id)">;
//   using RewriteSig = Signature<"rewrite_refs_for_deletion(formula, deleted_cols=None, ...)">;
//
// and everything else is read from that text when the module is compiled: the head of the
// docstring, which `inspect.signature` parses; the names and the number of required
// parameters the argument parser binds; and the parameter name that each converter puts in
// its "argument '{name}'" messages. A parameter with a default is optional and may only be
// followed by optional ones; a malformed declaration fails the build.
#pragma once

#include "python/pyref.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tabrix::py {

// A string literal usable as a template argument.
template <size_t N>
struct Text {
  char chars[N]{};
  constexpr Text(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// One bound argument: the object (borrowed; null when an optional parameter was left out)
// and the name of its parameter, for the converters' messages.
struct Arg {
  PyObject* obj;
  const char* name;
};

namespace signature_internal {

inline constexpr size_t kMaxParams = 8;

struct Declaration {
  std::string_view name;
  std::array<std::string_view, kMaxParams> params{};
  size_t count = 0;
  size_t required = 0;
};

// Index and comparison loops rather than std::string_view's find and compare: GCC 12 will not
// evaluate those as constants under -fsanitize=undefined when the text is a template argument.
constexpr size_t find(std::string_view s, char c, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] == c) return i;
  return std::string_view::npos;
}
constexpr bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Reads "name(p1, p2=default, ...)", skipping a leading "$self". A throw in a constant
// expression is a compile error, which is how a malformed declaration fails the build.
constexpr Declaration read(std::string_view text) {
  Declaration d;
  size_t open = find(text, '(');
  if (open == 0 || open == std::string_view::npos || text[text.size() - 1] != ')')
    throw "a declaration reads name(parameters)";
  d.name = text.substr(0, open);
  std::string_view rest = text.substr(open + 1, text.size() - open - 2);
  bool optional_seen = false;
  while (!rest.empty()) {
    size_t comma = find(rest, ',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!rest.empty() && rest[0] == ' ') rest = rest.substr(1);
    if (same(item, "$self") && d.count == 0) continue;
    size_t eq = find(item, '=');
    if (eq == 0 || item.empty()) throw "an empty parameter name";
    if (eq == std::string_view::npos) {
      if (optional_seen) throw "a required parameter after an optional one";
      ++d.required;
    } else {
      optional_seen = true;
    }
    if (d.count == kMaxParams) throw "too many parameters";
    d.params[d.count++] = item.substr(0, eq);
  }
  return d;
}

}  // namespace signature_internal

template <Text Decl>
struct Signature {
  static constexpr signature_internal::Declaration kDecl = signature_internal::read(Decl.view());
  static constexpr size_t kCount = kDecl.count;
  static constexpr size_t kRequired = kDecl.required;

 private:
  // The callable's name and its parameter names, each ending in a NUL byte. They are pieces
  // of the declaration, one NUL each instead of at least one separator, so they fit its size.
  static constexpr std::array<char, sizeof Decl.chars> kNames = [] {
    std::array<char, sizeof Decl.chars> out{};
    size_t at = 0;
    auto put = [&](std::string_view s) {
      for (char c : s) out[at++] = c;
      out[at++] = '\0';
    };
    put(kDecl.name);
    for (size_t i = 0; i < kDecl.count; ++i) put(kDecl.params[i]);
    return out;
  }();
  static constexpr size_t offset(size_t k) {
    size_t at = 0;
    for (size_t i = 0; i < k; ++i) {
      while (kNames[at] != '\0') ++at;
      ++at;
    }
    return at;
  }
  template <size_t... I>
  static constexpr std::array<const char*, sizeof...(I)> param_names(std::index_sequence<I...>) {
    return {kNames.data() + offset(I + 1)...};
  }

 public:
  static constexpr const char* kName = kNames.data();
  // The parameter names in order, `$self` left out.
  static constexpr std::array<const char*, kCount> kParams =
      param_names(std::make_index_sequence<kCount>());

  // The docstring: the declaration, the "--" line that marks it as a text signature for
  // `inspect.signature`, then `Body`.
  template <Text Body>
  static constexpr auto kDoc = [] {
    constexpr std::string_view parts[] = {Decl.view(), "\n--\n\n", Body.view()};
    std::array<char, Decl.view().size() + 5 + Body.view().size() + 1> out{};
    size_t at = 0;
    for (std::string_view part : parts)
      for (char c : part) out[at++] = c;
    return out;
  }();
};

}  // namespace tabrix::py
