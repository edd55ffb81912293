// The URL parser on a table of cases spread over the state machine, with the expected
// serialisation or the failure description; then the parts of a few URLs, and inputs that
// must stay fast and safe.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "core/unicode.h"
#include "url/url_parser.h"

namespace tabrix::url {
namespace {

// `want` is the href, or "!" followed by the failure description.
struct Case {
  const char* input;
  const char* base;  // nullptr: no base
  const char* want;
};

std::string outcome(std::string_view input, const char* base_text) {
  Result<Url, ParseError> base = Url{};
  if (base_text != nullptr) {
    base = parse(base_text);
    if (!base) return "base failed: " + std::string(describe(base.error()));
  }
  auto url = parse(input, base_text != nullptr ? &*base : nullptr);
  if (!url) return "!" + std::string(describe(url.error()));
  return url->serialize();
}

constexpr const char* kBase = "http://u:p@h:8080/a/b/c?q#f";

const Case kCases[] = {
    // Schemes: lower-cased; special ones get "//" and a path; others keep what they have.
    {"HTTP://EXAMPLE.com", nullptr, "http://example.com/"},
    {"a+b-c.d:xyz", nullptr, "a+b-c.d:xyz"},
    {"sc://h", nullptr, "sc://h"},
    {"sc:", nullptr, "sc:"},
    {"http:/\\/h/x", nullptr, "http://h/x"},
    {"1http://x", nullptr, "!relative URL without a base"},
    {"ht tp://x", nullptr, "!relative URL without a base"},
    {"", nullptr, "!relative URL without a base"},
    {"example", nullptr, "!relative URL without a base"},
    // Leading and trailing C0 controls and spaces go, tabs and newlines anywhere too.
    {" \t\x01http://h/a\nb\r \x1f", nullptr, "http://h/ab"},
    // Credentials: the last "@" ends them, the first ":" splits them.
    {"http://user:pa:ss@host/", nullptr, "http://user:pa%3Ass@host/"},
    {"http://a@b@c/", nullptr, "http://a%40b@c/"},
    {"http://:@host/", nullptr, "http://host/"},
    {"http://us er:p<w>@h/", nullptr, "http://us%20er:p%3Cw%3E@h/"},
    {"http://user@/x", nullptr, "!empty host"},
    {"http://user@", nullptr, "!empty host"},
    // Domains.
    {"http://ExAmple.COM./", nullptr, "http://example.com./"},
    {"http://m\xC3\xBCnchen.de/", nullptr, "http://xn--mnchen-3ya.de/"},
    {"http://%E2%98%83.com/", nullptr, "http://xn--n3h.com/"},
    {"http://%41.com/", nullptr, "http://a.com/"},
    {"http://", nullptr, "!empty host"},
    {"http:///x", nullptr, "http://x/"},
    {"http://\xC2\xAD/", nullptr, "!empty host"},
    {"http://a<b/", nullptr, "!invalid domain character"},
    {"http://exa mple/", nullptr, "!invalid domain character"},
    {"http://a%25b/", nullptr, "!invalid domain character"},
    {"http://%zz/", nullptr, "!invalid domain character"},
    {"http://\xEF\xBF\xBD.com/", nullptr, "!invalid international domain name"},
    {"http://%ff.com/", nullptr, "!invalid international domain name"},
    {"http://a\xE2\x80\x8D.com/", nullptr, "!invalid international domain name"},
    // Opaque hosts of non-special URLs keep their case and escapes.
    {"sc://Ex%41mple/", nullptr, "sc://Ex%41mple/"},
    {"sc://\xC3\xBC/", nullptr, "sc://%C3%BC/"},
    {"sc://a b/", nullptr, "!invalid domain character"},
    {"sc://h\\a", nullptr, "!invalid domain character"},
    {"sc://", nullptr, "sc://"},
    // IPv4 in all its forms.
    {"http://192.168.0.1/", nullptr, "http://192.168.0.1/"},
    {"http://0x7F.1/", nullptr, "http://127.0.0.1/"},
    {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
    {"http://3232235521/", nullptr, "http://192.168.0.1/"},
    {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
    {"http://0x/", nullptr, "http://0.0.0.0/"},
    {"http://foo.1a/", nullptr, "http://foo.1a/"},
    {"sc://1.2.3.4.5/", nullptr, "sc://1.2.3.4.5/"},
    {"http://1.2.3.4.5/", nullptr, "!invalid IPv4 address"},
    {"http://256.0.0.1/", nullptr, "!invalid IPv4 address"},
    {"http://1.2.3.256/", nullptr, "!invalid IPv4 address"},
    {"http://4294967296/", nullptr, "!invalid IPv4 address"},
    {"http://1.2.3.09/", nullptr, "!invalid IPv4 address"},
    {"http://foo.0x/", nullptr, "!invalid IPv4 address"},
    {"http://99999999999999999999999/", nullptr, "!invalid IPv4 address"},
    // IPv6: the first longest zero run is compressed, a dotted tail becomes two pieces.
    {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
    {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
    {"http://[0:0:1:0:0:1:0:0]/", nullptr, "http://[::1:0:0:1:0:0]/"},
    {"http://[1:2:3:4:5:6:7:0]/", nullptr, "http://[1:2:3:4:5:6:7:0]/"},
    {"http://[::ffff:192.168.0.1]:8080/", nullptr, "http://[::ffff:c0a8:1]:8080/"},
    {"http://[ABCD::]/", nullptr, "http://[abcd::]/"},
    {"sc://[::1]/", nullptr, "sc://[::1]/"},
    {"http://[1::2::3]/", nullptr, "!invalid IPv6 address"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "!invalid IPv6 address"},
    {"http://[1:2:3:4:5:6:7]/", nullptr, "!invalid IPv6 address"},
    {"http://[::1.2.3]/", nullptr, "!invalid IPv6 address"},
    {"http://[::1.2.3.04]/", nullptr, "!invalid IPv6 address"},
    {"http://[12345::]/", nullptr, "!invalid IPv6 address"},
    {"http://[::1/", nullptr, "!invalid IPv6 address"},
    {"http://[]/", nullptr, "!invalid IPv6 address"},
    // Ports: the default of the scheme is dropped, leading zeros are fine.
    {"http://h:80/", nullptr, "http://h/"},
    {"http://h:0080/", nullptr, "http://h/"},
    {"https://h:80/", nullptr, "https://h:80/"},
    {"ws://h:80/", nullptr, "ws://h/"},
    {"sc://h:80/", nullptr, "sc://h:80/"},
    {"http://h:/", nullptr, "http://h/"},
    {"http://h:65535", nullptr, "http://h:65535/"},
    {"http://h:65536/", nullptr, "!invalid port number"},
    {"http://h:99999999999999999999/", nullptr, "!invalid port number"},
    {"http://h:8a/", nullptr, "!invalid port number"},
    {"http://h:-1/", nullptr, "!invalid port number"},
    {"http://:80/", nullptr, "!empty host"},
    {"sc://:80/", nullptr, "!empty host"},
    // Paths: dot segments, backslashes in special URLs, the path encode set.
    {"http://h/a/./b/../c", nullptr, "http://h/a/c"},
    {"http://h/a/%2e%2E/b", nullptr, "http://h/b"},
    {"http://h/a/.%2e", nullptr, "http://h/"},
    {"http://h/../../x", nullptr, "http://h/x"},
    {"http://h/a/..", nullptr, "http://h/"},
    {"http://h/a/.", nullptr, "http://h/a/"},
    {"http://h\\a\\b", nullptr, "http://h/a/b"},
    {"sc://h/a\\b", nullptr, "sc://h/a\\b"},
    {"http://h/\xC3\xA4 b", nullptr, "http://h/%C3%A4%20b"},
    {"http://h/{}^`|%zz", nullptr, "http://h/%7B%7D%5E%60|%zz"},
    {"sc:/a/../..//x", nullptr, "sc:/.//x"},
    {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    // File URLs: drive letters, localhost, hosts.
    {"file:///C|/x/../..", nullptr, "file:///C:/"},
    {"file://localhost/etc", nullptr, "file:///etc"},
    {"file://Server/share", nullptr, "file://server/share"},
    {"file:c:\\x", nullptr, "file:///c:/x"},
    {"file://c:/x", nullptr, "file:///c:/x"},
    {"file:", nullptr, "file:///"},
    {"file://[1::2::3]/", nullptr, "!invalid IPv6 address"},
    // Opaque paths: C0 controls and non-ASCII are encoded, a space before ? or # too.
    {"mailto:Joe@Example.COM", nullptr, "mailto:Joe@Example.COM"},
    {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
    {"data:text/plain,a b#c d", nullptr, "data:text/plain,a b#c%20d"},
    {"sc:x  ?q", nullptr, "sc:x %20?q"},
    {"sc:\xC3\xA9\x7F", nullptr, "sc:%C3%A9%7F"},
    // Queries and fragments: ' only in special queries, ` only in fragments.
    {"http://h/?a b'\"<>`#", nullptr, "http://h/?a%20b%27%22%3C%3E`#"},
    {"sc://h/?a b'", nullptr, "sc://h/?a%20b'"},
    {"http://h/#a b`\"<>'", nullptr, "http://h/#a%20b%60%22%3C%3E'"},
    {"http://h/?\xC3\xA9#\xC3\xA9", nullptr, "http://h/?%C3%A9#%C3%A9"},
    {"http://h/?#", nullptr, "http://h/?#"},
    {"http://h/?a#b#c", nullptr, "http://h/?a#b#c"},
    // Relative references against a base with everything.
    {"d", kBase, "http://u:p@h:8080/a/b/d"},
    {"../d", kBase, "http://u:p@h:8080/a/d"},
    {"../../../../d", kBase, "http://u:p@h:8080/d"},
    {"./", kBase, "http://u:p@h:8080/a/b/"},
    {"/d", kBase, "http://u:p@h:8080/d"},
    {"\\d", kBase, "http://u:p@h:8080/d"},
    {"//other/d", kBase, "http://other/d"},
    {"\\\\other\\d", kBase, "http://other/d"},
    {"?x", kBase, "http://u:p@h:8080/a/b/c?x"},
    {"#y", kBase, "http://u:p@h:8080/a/b/c?q#y"},
    {"", kBase, "http://u:p@h:8080/a/b/c?q"},
    {"http:d", kBase, "http://u:p@h:8080/a/b/d"},
    {"https:x", kBase, "https://x/"},
    {"sc:x", kBase, "sc:x"},
    {"x", "sc://h/a/b", "sc://h/a/x"},
    {"//", kBase, "!empty host"},
    // Against a base with an opaque path only a fragment resolves.
    {"#f", "mailto:x?y", "mailto:x?y#f"},
    {"y", "mailto:x", "!relative URL with a cannot-be-a-base base"},
    {"?y", "mailto:x", "!relative URL with a cannot-be-a-base base"},
    // Against a file base: drive letters stick.
    {"/d", "file:///C:/a/b", "file:///C:/d"},
    {"..", "file:///C:/a/b", "file:///C:/"},
    {"../../..", "file:///C:/a/b", "file:///C:/"},
    {"D|/x", "file:///C:/a/b", "file:///D:/x"},
    {"//h/x", "file:///C:/a/b", "file://h/x"},
    {"?q", "file://h/p", "file://h/p?q"},
};

TEST(UrlParser, Cases) {
  for (const Case& c : kCases) {
    EXPECT_EQ(outcome(c.input, c.base), c.want)
        << "input " << quoted_form(c.input) << " base " << (c.base ? c.base : "none");
  }
}

// The parts the URL functions read, for the shapes of URL that fill them differently.
TEST(UrlParser, Parts) {
  struct Parts {
    const char* input;
    Host::Kind host_kind;
    const char* host;  // nullptr: no host
    int port;          // -1: none
    const char* pathname;
    size_t segments;
    const char* query;     // nullptr: none
    const char* fragment;  // nullptr: none
  };
  const Parts kParts[] = {
      {"HTTPS://A.com:8443/x/y?k=v#top", Host::Kind::Domain, "a.com", 8443, "/x/y", 2, "k=v",
       "top"},
      {"http://10.1.2.3", Host::Kind::Ipv4, "10.1.2.3", -1, "/", 1, nullptr, nullptr},
      {"ftp://[::1]:21/", Host::Kind::Ipv6, "[::1]", -1, "/", 1, nullptr, nullptr},
      {"sc://Op/x?", Host::Kind::Opaque, "Op", -1, "/x", 1, "", nullptr},
      {"file:///tmp/a#", Host::Kind::Empty, "", -1, "/tmp/a", 2, nullptr, ""},
      {"sc:/p", Host::Kind::Empty, nullptr, -1, "/p", 1, nullptr, nullptr},
      {"sc://h", Host::Kind::Opaque, "h", -1, "", 0, nullptr, nullptr},
      {"mailto:a@b", Host::Kind::Empty, nullptr, -1, "a@b", 0, nullptr, nullptr},
  };
  for (const Parts& p : kParts) {
    SCOPED_TRACE(p.input);
    auto url = parse(p.input);
    ASSERT_TRUE(url.ok());
    ASSERT_EQ(url->host.has_value(), p.host != nullptr);
    if (p.host) {
      EXPECT_EQ(url->host->kind, p.host_kind);
      EXPECT_EQ(url->host->text, p.host);
    }
    EXPECT_EQ(url->port ? int(*url->port) : -1, p.port);
    EXPECT_EQ(url->pathname(), p.pathname);
    EXPECT_EQ(url->path.size(), p.segments);
    EXPECT_EQ(url->query.has_value(), p.query != nullptr);
    if (p.query) {
      EXPECT_EQ(*url->query, p.query);
    }
    EXPECT_EQ(url->fragment.has_value(), p.fragment != nullptr);
    if (p.fragment) {
      EXPECT_EQ(*url->fragment, p.fragment);
    }
  }
  EXPECT_TRUE(parse("mailto:a@b")->has_opaque_path);
}

// Random inputs glued from pieces that steer the state machine: every href the parser
// produces is ASCII and parses back to itself, with or without a base.
TEST(UrlParser, HrefReparsesToItself) {
  const char* kPieces[] = {"http:", "https:",   "file:",    "sc:",     "mailto:",  "//",
                           "/",     "\\",       "?",        "#",       "@",        ":",
                           ".",     "..",       "%2e",      "%",       "%41",      "%ff",
                           "[",     "]",        "::",       "1",       "0x",       "255",
                           "256",   "a",        "B",        "xn--",    "\xC3\xA9", "\xE2\x80\x8D",
                           " ",     "\t",       "\x01",     "c|",      "C:",       "localhost",
                           "=",     "&",        "'",        "<",       "`",        "{",
                           "^",     "\xC2\xAD", "\xC3\x9F", "\xD9\x8A"};
  auto http_base = parse("http://u:p@h:8/a/b?q#f");
  auto file_base = parse("file:///C:/a/b");
  ASSERT_TRUE(http_base.ok() && file_base.ok());
  const Url* bases[] = {nullptr, &*http_base, &*file_base};
  std::mt19937 rng(20240611);
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string input;
    for (int n = int(rng() % 12); n > 0; --n) input += kPieces[rng() % std::size(kPieces)];
    auto url = parse(input, bases[rng() % 3]);
    if (!url) continue;
    ++parsed;
    std::string href = url->serialize();
    auto again = parse(href);
    std::string round = again ? again->serialize() : "!" + std::string(describe(again.error()));
    ASSERT_EQ(round, href) << "input " << quoted_form(input);
    for (char c : href) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << quoted_form(href);
  }
  EXPECT_GT(parsed, 10000);
}

// Big and hostile inputs give an answer quickly: every case is about a megabyte, and a
// quadratic step (popping a path, rebuilding a buffer) would take minutes.
TEST(UrlParser, LargeInputsStayLinear) {
  const std::string mb_dots = [] {
    std::string s;
    for (int i = 0; i < 350000; ++i) s += "../";
    return s;
  }();
  struct Big {
    std::string input;
    std::string want_prefix;  // of the href, or "!" + description
  };
  const Big kBig[] = {
      {"http://h/" + mb_dots + "x", "http://h/x"},
      {mb_dots, "!relative URL without a base"},
      {"http://h/" + std::string(1 << 20, '/'), "http://h//"},
      {"http://" + std::string(1 << 20, '@') + "h/", "http://%40%40"},
      {"http://" + std::string(1 << 20, 'a') + "/", "http://aaa"},
      {"http://[" + std::string(1 << 20, ':') + "]/", "!invalid IPv6 address"},
      {"http://" + std::string(1 << 20, '.') + "1/", "!invalid IPv4 address"},
      {"http://h:" + std::string(1 << 20, '9') + "/", "!invalid port number"},
      {"sc:" + std::string(1 << 20, ' ') + "?", "sc:    "},
      {std::string(1 << 20, 'a') + ":b", "aaaa"},
      {"http://h/?" + std::string(1 << 20, '\x01') + "x", "http://h/?%01%01"},
      {std::string(1 << 20, '\x01'), "!relative URL without a base"},
  };
  auto start = std::chrono::steady_clock::now();
  for (const Big& b : kBig) {
    auto url = parse(b.input);
    std::string got = url ? url->serialize() : "!" + std::string(describe(url.error()));
    EXPECT_EQ(got.substr(0, b.want_prefix.size()), b.want_prefix)
        << "input of " << b.input.size() << " bytes starting " << b.input.substr(0, 12);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// ICU's Punycode stops at 1000 code points per label, which bounds its quadratic cost; such a
// label is refused even though the DNS length checks are off.
TEST(UrlParser, VeryLongNonAsciiLabelIsRefused) {
  std::string label;
  for (int i = 0; i < 1001; ++i) label += "\xC3\xA9";
  auto url = parse("http://" + label + "/");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), ParseError::InvalidInternationalDomainName);
  std::string short_label;
  for (int i = 0; i < 100; ++i) short_label += "\xC3\xA9";
  EXPECT_TRUE(parse("http://" + short_label + "/").ok());
}

}  // namespace
}  // namespace tabrix::url
