// The user guide's function tables are the declarations' own: each table of docs/formulas.md
// between "<!-- functions: PACK -->" and "<!-- end functions -->" must equal
// `function_table_markdown` of that pack's entries. Run with TABRIX_UPDATE_DOCS=1 to write
// the tables into the guide after changing a declaration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog.h"
#if TABRIX_WITH_DATETIME
#include "datetime/functions.h"
#endif
#if TABRIX_WITH_URL
#include "url/functions.h"
#endif

namespace tabrix {
namespace {

const std::string kGuide = std::string(TABRIX_TESTDATA) + "/../../docs/formulas.md";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between the pack's markers (each on a line of its own); npos bounds when absent.
struct Section {
  size_t begin = std::string::npos, end = std::string::npos;
};
Section section(const std::string& guide, const std::string& pack) {
  const std::string open = "<!-- functions: " + pack + " -->\n", close = "<!-- end functions -->";
  Section s;
  size_t at = guide.find(open);
  if (at == std::string::npos) return s;
  s.begin = at + open.size();
  s.end = guide.find(close, s.begin);
  return s;
}

void check_table(const std::string& pack, const std::vector<const PackEntry*>& entries) {
  std::string guide = read_file(kGuide);
  ASSERT_FALSE(guide.empty()) << kGuide;
  Section s = section(guide, pack);
  ASSERT_NE(s.begin, std::string::npos) << "no table for " << pack << " in " << kGuide;
  ASSERT_NE(s.end, std::string::npos) << "unterminated table for " << pack;
  const std::string want = function_table_markdown(entries);
  if (std::getenv("TABRIX_UPDATE_DOCS")) {
    guide.replace(s.begin, s.end - s.begin, want);
    std::ofstream(kGuide, std::ios::binary) << guide;
    return;
  }
  EXPECT_EQ(guide.substr(s.begin, s.end - s.begin), want)
      << "docs/formulas.md's " << pack
      << " table differs from the declarations; TABRIX_UPDATE_DOCS=1 rewrites it";
}

TEST(DocsTables, MarkdownOfDeclarations) {
  constexpr BuiltinParam kParams[] = {{"a", "First | only.", false}, {"b", "Second.", true}};
  constexpr BuiltinParam kRest{"more", "Any.", false};
  const PackEntry with{"F", "", kParams, nullptr, "Does | things.", {}, nullptr};
  const PackEntry without{"G", "", {}, &kRest, "Aggregates.", {}, nullptr};
  const PackEntry none{"H", "", {}, nullptr, "Constant.", {}, nullptr};
  const PackEntry* entries[] = {&with, &without, &none};
  EXPECT_EQ(function_table_markdown(entries),
            "| Function | Arguments | Result |\n|---|---|---|\n"
            "| `F(a, b?)` | `a`: First \\| only.<br>`b`: Second. | Does \\| things. |\n"
            "| `G(more, ...)` | `more`: Any. | Aggregates. |\n"
            "| `H()` | none | Constant. |\n");
}

#if TABRIX_WITH_DATETIME
TEST(DocsTables, DatetimeTableMatchesTheDeclarations) {
  check_table("datetime", datetime::datetime_entries());
}
#endif

#if TABRIX_WITH_URL
TEST(DocsTables, UrlTableMatchesTheDeclarations) {
  std::vector<const PackEntry*> entries;
  for (const PackEntry& e : url::url_entries()) entries.push_back(&e);
  check_table("url", entries);
}
#endif

}  // namespace
}  // namespace tabrix
