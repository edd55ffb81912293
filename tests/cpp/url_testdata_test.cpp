// The URL parser against the web-platform-tests URL data in tests/data/wpt (urltestdata.json,
// toascii.json, percent-encoding.json). Every entry is its own test case, named by file,
// position and input (--gtest_filter='UrlTestData/ToAscii.Entry/n0012_*'); a file that is
// missing or does not read is a failing case, never a skip.
//
// Where the system ICU (72, Unicode 15) maps a code point by older IDNA tables than the data,
// the entry is listed in kIcuDeltas with ICU's own result and the reason, and that result is
// what the case expects; each listed result must still differ from the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"
#include "url/form.h"
#include "url/percent.h"
#include "url/url_parser.h"

namespace tabrix::url {
namespace {

// ---- A JSON reader just big enough for the test data ----------------------------------------

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
  bool is_null() const { return kind == Kind::Null; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string s) : s_(std::move(s)) {}

  std::optional<Json> read() {
    auto v = value();
    skip_space();
    if (!v || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool eat(char c) {
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool eat_word(std::string_view w) {
    if (s_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }

  std::optional<Json> value() {
    skip_space();
    if (pos_ >= s_.size()) return std::nullopt;
    Json j;
    char c = s_[pos_];
    if (c == '"') {
      j.kind = Json::Kind::String;
      if (!string(j.text)) return std::nullopt;
    } else if (c == '[') {
      ++pos_;
      j.kind = Json::Kind::Array;
      if (!eat(']')) {
        do {
          auto item = value();
          if (!item) return std::nullopt;
          j.items.push_back(std::move(*item));
        } while (eat(','));
        if (!eat(']')) return std::nullopt;
      }
    } else if (c == '{') {
      ++pos_;
      j.kind = Json::Kind::Object;
      if (!eat('}')) {
        do {
          std::string key;
          skip_space();
          if (!string(key) || !eat(':')) return std::nullopt;
          auto item = value();
          if (!item) return std::nullopt;
          j.members.emplace_back(std::move(key), std::move(*item));
        } while (eat(','));
        if (!eat('}')) return std::nullopt;
      }
    } else if (eat_word("null")) {
    } else if (eat_word("true") || eat_word("false")) {
      j.kind = Json::Kind::Bool;
      j.boolean = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
    } else {
      size_t start = pos_;
      while (pos_ < s_.size() &&
             std::string_view("+-.0123456789eE").find(s_[pos_]) != std::string_view::npos)
        ++pos_;
      if (pos_ == start) return std::nullopt;
      j.kind = Json::Kind::Number;
      j.text = s_.substr(start, pos_ - start);
    }
    return j;
  }

  int hex4() {
    if (pos_ + 4 > s_.size()) return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[pos_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

  // A string with its escapes; a lone surrogate becomes U+FFFD, as a browser's USVString
  // conversion does before the URL parser sees the text.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          int u = hex4();
          if (u < 0) return false;
          char32_t cp = char32_t(u);
          if (u >= 0xD800 && u <= 0xDBFF && s_.compare(pos_, 2, "\\u") == 0) {
            size_t save = pos_;
            pos_ += 2;
            int low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default:
          out += e;
      }
    }
    return eat('"');
  }

  std::string s_;
  size_t pos_ = 0;
};

std::optional<Json> load(const std::string& name) {
  std::ifstream f(std::string(TABRIX_TESTDATA) + "/wpt/" + name, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream ss;
  ss << f.rdbuf();
  return JsonReader(ss.str()).read();
}

// One test case: an object entry of a data file, or, when the file is missing or does not
// read, a single entry with `loaded` false that fails.
struct Entry {
  std::string_view file;
  size_t index = 0;  // position in the file's top-level array, comments included
  bool loaded = false;
  Json json;

  const std::string& input() const { return json.get("input")->text; }
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.file << " entry " << e.index;
  if (e.loaded) *os << ": " << quoted_form(e.input());
}

std::vector<Entry> entries_of(std::string_view file) {
  auto data = load(std::string(file));
  if (!data || data->kind != Json::Kind::Array) return {Entry{file, 0, false, {}}};
  std::vector<Entry> out;
  for (size_t i = 0; i < data->items.size(); ++i)
    if (data->items[i].kind == Json::Kind::Object)
      out.push_back(Entry{file, i, true, std::move(data->items[i])});
  return out;
}

// "n0042_http_example_com": unique through the position, readable through the input.
std::string case_name(const testing::TestParamInfo<Entry>& info) {
  const Entry& e = info.param;
  char position[16];
  std::snprintf(position, sizeof position, "n%04zu", e.index);
  std::string name = position;
  if (!e.loaded) return name + "_file_missing";
  name += '_';
  for (unsigned char c : e.input()) {
    if (name.size() >= 48) break;
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum) {
      name += char(c);
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

#define ASSERT_LOADED(entry)                                                                     \
  ASSERT_TRUE(entry.loaded) << "URL test data " << entry.file << " missing or unreadable under " \
                            << TABRIX_TESTDATA "/wpt"

// ---- The URL API getters the data is written against -----------------------------------

std::map<std::string, std::string> getters(const Url& u) {
  std::string hostname = u.host ? u.host->text : "";
  std::string port = u.port ? std::to_string(*u.port) : "";
  return {
      {"href", u.serialize()},
      {"protocol", u.scheme + ":"},
      {"username", u.username},
      {"password", u.password},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", u.pathname()},
      {"search", u.query && !u.query->empty() ? "?" + *u.query : ""},
      {"hash", u.fragment && !u.fragment->empty() ? "#" + *u.fragment : ""},
  };
}

// The URLSearchParams serialisation of the query's pairs, which the data gives for a few
// entries: a check of the form-urlencoded parser.
std::string search_params(const Url& u) {
  std::string out;
  for (const auto& [name, value] : parse_form_urlencoded(u.query.value_or(""))) {
    if (!out.empty()) out += '&';
    out += percent_encode(name, EncodeSet::FormUrlencoded) + "=" +
           percent_encode(value, EncodeSet::FormUrlencoded);
  }
  for (size_t at; (at = out.find("%20")) != std::string::npos;) out.replace(at, 3, "+");
  return out;
}

// Parses `input` against an optional base text the way `new URL(input, base)` does.
Result<Url, ParseError> parse_with_base(const std::string& input, const Json* base) {
  if (base == nullptr || base->is_null()) return parse(input);
  auto b = parse(base->text);
  if (!b) return b;
  return parse(input, &*b);
}

// ---- Where ICU 72 follows older IDNA tables than the data --------------------------------

struct IcuDelta {
  std::string_view input;  // a toascii.json input
  std::string_view icu;    // ICU 72's host, or "<failure>"
  std::string_view reason;
};

const IcuDelta kIcuDeltas[] = {
    {"look\u180Eout.net", "<failure>", "U+180E: disallowed in ICU 72, ignored by newer tables"},
    {"look\u206Bout.net", "<failure>", "U+206B: disallowed in ICU 72, ignored by newer tables"},
    {"\u04C0.com", "<failure>", "U+04C0: disallowed in ICU 72, mapped to U+04CF by newer tables"},
    {"\U0002F868.com", "<failure>",
     "U+2F868: disallowed in ICU 72, mapped to U+36FC by newer tables"},
    {"\u2183.com", "<failure>", "U+2183: disallowed in ICU 72, mapped to U+2184 by newer tables"},
    {"\u1E9E.com", "ss.com", "U+1E9E: mapped to \"ss\" by ICU 72, to U+00DF by newer tables"},
    {"\u1E9E.foo.com", "ss.foo.com",
     "U+1E9E: mapped to \"ss\" by ICU 72, to U+00DF by newer tables"},
};

const IcuDelta* icu_delta(std::string_view input) {
  for (const IcuDelta& d : kIcuDeltas)
    if (d.input == input) return &d;
  return nullptr;
}

std::string href_or_failure(const Result<Url, ParseError>& url) {
  return url ? url->serialize() : "<failure: " + std::string(describe(url.error())) + ">";
}

class UrlTestDataTest : public testing::TestWithParam<Entry> {};
using UrlEntry = UrlTestDataTest;
using ToAscii = UrlTestDataTest;
using PercentEncoding = UrlTestDataTest;

}  // namespace

// A failure is expected to fail, anything else to give the listed getters.
TEST_P(UrlEntry, Entry) {
  const Entry& entry = GetParam();
  ASSERT_LOADED(entry);
  const std::string& input = entry.input();
  const Json* base = entry.json.get("base");
  SCOPED_TRACE(quoted_form(input) +
               (base && !base->is_null() ? " against " + quoted_form(base->text) : ""));
  auto url = parse_with_base(input, base);
  if (const Json* f = entry.json.get("failure"); f && f->boolean) {
    EXPECT_FALSE(url.ok()) << href_or_failure(url);
    return;
  }
  ASSERT_TRUE(url.ok()) << href_or_failure(url);
  for (const auto& [key, value] : getters(*url)) {
    if (const Json* want = entry.json.get(key)) {
      EXPECT_EQ(value, want->text) << key;
    }
  }
  if (const Json* want = entry.json.get("searchParams")) {
    EXPECT_EQ(search_params(*url), want->text) << "searchParams";
  }
}

// Domain to ASCII as the URL parser applies it: the host of "https://{input}/x", or failure
// where the output is null.
TEST_P(ToAscii, Entry) {
  const Entry& entry = GetParam();
  ASSERT_LOADED(entry);
  const std::string& input = entry.input();
  SCOPED_TRACE(quoted_form(input));
  const Json* output = entry.json.get("output");
  std::string want = output->is_null() ? "<failure>" : output->text;
  const IcuDelta* delta = icu_delta(input);
  if (delta != nullptr) {
    EXPECT_NE(delta->icu, want) << "the data now agrees with ICU 72, drop the delta";
    want = delta->icu;
  }
  auto url = parse("https://" + input + "/x");
  EXPECT_EQ(url ? url->host->text : "<failure>", want) << (delta ? delta->reason : "");
  if (url) {
    EXPECT_EQ(url->pathname(), "/x");
  }
}

// The UTF-8 column: query and fragment encode the input the same way.
TEST_P(PercentEncoding, Entry) {
  const Entry& entry = GetParam();
  ASSERT_LOADED(entry);
  const std::string& input = entry.input();
  SCOPED_TRACE(quoted_form(input));
  const std::string& want = entry.json.get("output")->get("utf-8")->text;
  auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->query.value_or("<none>"), want);
  EXPECT_EQ(url->fragment.value_or("<none>"), want);
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlEntry, testing::ValuesIn(entries_of("urltestdata.json")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(UrlTestData, ToAscii, testing::ValuesIn(entries_of("toascii.json")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(UrlTestData, PercentEncoding,
                         testing::ValuesIn(entries_of("percent-encoding.json")), case_name);

// Every listed delta is an entry of toascii.json, so a stale one cannot linger unseen.
TEST(UrlTestData, IcuDeltasNameEntries) {
  std::set<std::string> inputs;
  for (const Entry& e : entries_of("toascii.json"))
    if (e.loaded) inputs.insert(e.input());
  for (const IcuDelta& d : kIcuDeltas) EXPECT_TRUE(inputs.count(std::string(d.input))) << d.reason;
}

}  // namespace tabrix::url
