#include "lurdek/core/desktop_info.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace lurdek::core {
namespace {

using testing::T;

// The four required members, valid; tests append or replace members around them.
const std::string kProduct = R"("product":"lurdek-ai")";
const std::string kBrand = R"("brand_name":"Firma GmbH")";
const std::string kPath = R"("stavrik_path":"/")";
const std::string kVersion = R"("minimum_app_version":"0.1.0")";
const std::string kRequired = kProduct + "," + kBrand + "," + kPath + "," + kVersion;

std::string object(const std::string& members) { return "{" + members + "}"; }
std::string with(const std::string& members) { return object(kRequired + "," + members); }
std::string brand(const std::string& name) {
  return object(kProduct + ",\"brand_name\":\"" + name + "\"," + kPath + "," + kVersion);
}

TEST(ReadDesktopInfo, ReadsTheRequiredMembersWithDefaults) {
  const std::optional<DesktopInfo> info = read_desktop_info(object(kRequired));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->product, "lurdek-ai");
  EXPECT_EQ(info->brand_name, "Firma GmbH");
  EXPECT_EQ(info->stavrik_path, "/");
  EXPECT_EQ(info->logo_path, std::nullopt);
  EXPECT_TRUE(info->identity_origins.empty());
  EXPECT_FALSE(info->demo);
  EXPECT_EQ(info->minimum_app_version, "0.1.0");
}

TEST(ReadDesktopInfo, HandsEveryFieldOnAsReceived) {
  const std::string body = R"( {"extra":[1,{"a":null}],"minimum_app_version":" 2 ","demo":true,)"
                           R"("identity_origins":["https://konto.)" +
                           T + R"(","https://konto.)" + T +
                           R"(","https://[::1]:8443"],"logo_path":"/logo.png","stavrik_path":"/chat?x=1",)"
                           R"("brand_name":"  M\u00fcller \"&\" S\u00f6hne\t","product":"lurdek-ai"})"
                           "\r\n";
  const std::optional<DesktopInfo> info = read_desktop_info(body);
  ASSERT_TRUE(info);
  const DesktopInfo expected{"lurdek-ai",
                             "  Müller \"&\" Söhne\t",
                             "/chat?x=1",
                             "/logo.png",
                             {"https://konto." + T, "https://konto." + T, "https://[::1]:8443"},
                             true,
                             " 2 "};
  EXPECT_EQ(*info, expected);
}

struct BodyCase {
  std::string what;
  std::string body;
  bool accepted;
};

void expect_bodies(std::initializer_list<BodyCase> cases) {
  for (const BodyCase& c : cases) {
    EXPECT_EQ(read_desktop_info(c.body).has_value(), c.accepted) << c.what << ": " << c.body;
  }
}

TEST(ReadDesktopInfo, AcceptsOnlyOneObjectWithJsonWhiteSpaceAround) {
  const std::string good = object(kRequired);
  expect_bodies({
      {"line feed after", good + "\n", true},
      {"blanks before", "   " + good, true},
      {"all four white spaces", " \t\r\n" + good + " \t\r\n", true},
      {"empty body", "", false},
      {"white space only", " \n", false},
      {"other byte after", good + " x", false},
      {"NUL after", good + std::string(1, '\0'), false},
      {"NUL and more after", good + std::string(1, '\0') + "garbage", false},
      {"second object", good + good, false},
      {"second object after a blank", good + " {}", false},
      {"comma after", good + ",", false},
      {"no-break space after", good + "\xC2\xA0", false},
      {"form feed before", "\f" + good, false},
      {"byte-order mark before", "\xEF\xBB\xBF" + good, false},
      {"comment after", good + "//", false},
      {"cut short", good.substr(0, good.size() - 1), false},
      {"top-level string", R"("lurdek-ai")", false},
      {"top-level number", "1", false},
      {"top-level null", "null", false},
      {"top-level true", "true", false},
      {"empty object", "{}", false},
      {"object in an array", "[" + good + "]", false},
      {"positional form", R"(["lurdek-ai","Firma","/",null,[],false,"0.1.0"])", false},
      {"invalid UTF-8 in a string", brand("Firma\xFF"), false},
      {"lone surrogate escape", brand("Firma\\ud800"), false},
      {"raw control character in a string", brand("Fir\nma"), false},
      {"single quotes", "{'product':'lurdek-ai'}", false},
  });
}

TEST(ReadDesktopInfo, RefusesRepeatedFieldsAndSkipsUnknownMembers) {
  expect_bodies({
      {"product twice, same value", with(kProduct), false},
      {"brand twice", with(R"("brand_name":"Andere")"), false},
      {"logo null twice", with(R"("logo_path":null,"logo_path":null)"), false},
      {"demo twice", with(R"("demo":false,"demo":false)"), false},
      {"origins twice", with(R"("identity_origins":[],"identity_origins":[])"), false},
      {"field name written with an escape, twice", with(R"("pr\u006fduct":"lurdek-ai")"), false},
      {"unknown member", with(R"("extra":1)"), true},
      {"unknown member twice", with(R"("extra":1,"extra":"zwei")"), true},
      {"unknown members of every kind",
       with(
           R"("a":null,"b":true,"c":-1.5e3,"d":18446744073709551616,"e":{"product":1,"x":[[],{}]},"f":[null])"),
       true},
      {"unknown member in front", object(R"("extra":{"demo":"no"},)" + kRequired), true},
      {"unknown member holding a field name twice", with(R"("x":{"product":1,"product":2})"), true},
      {"malformed unknown value", with(R"("extra":[1,])"), false},
      {"unknown member without value", with(R"("extra")"), false},
      {"Product in other case is not product",
       object(R"("Product":"lurdek-ai",)" + kBrand + "," + kPath + "," + kVersion), false},
      {"Product beside product", with(R"("Product":"x")"), true},
      {"product missing", object(kBrand + "," + kPath + "," + kVersion), false},
      {"brand missing", object(kProduct + "," + kPath + "," + kVersion), false},
      {"path missing", object(kProduct + "," + kBrand + "," + kVersion), false},
      {"version missing", object(kProduct + "," + kBrand + "," + kPath), false},
      {"field name with a NUL",
       object(R"("product\u0000":"lurdek-ai",)" + kBrand + "," + kPath + "," + kVersion), false},
  });
}

TEST(ReadDesktopInfo, RefusesValuesOfTheWrongType) {
  expect_bodies({
      {"brand as number", object(kProduct + R"(,"brand_name":1,)" + kPath + "," + kVersion), false},
      {"product null", object(R"("product":null,)" + kBrand + "," + kPath + "," + kVersion), false},
      {"path as array", object(kProduct + "," + kBrand + R"(,"stavrik_path":["/"],)" + kVersion), false},
      {"version as number", object(kProduct + "," + kBrand + "," + kPath + R"(,"minimum_app_version":1)"),
       false},
      {"version null", object(kProduct + "," + kBrand + "," + kPath + R"(,"minimum_app_version":null)"),
       false},
      {"demo as string", with(R"("demo":"true")"), false},
      {"demo null", with(R"("demo":null)"), false},
      {"demo as number", with(R"("demo":1)"), false},
      {"demo true", with(R"("demo":true)"), true},
      {"origins null", with(R"("identity_origins":null)"), false},
      {"origins as string", with(R"("identity_origins":"https://konto.)" + T + "\""), false},
      {"origins with a number", with(R"("identity_origins":[1])"), false},
      {"origins with null", with(R"("identity_origins":[null])"), false},
      {"origins nested", with(R"("identity_origins":[["https://konto.)" + T + "\"]]"), false},
      {"origins as object", with(R"("identity_origins":{})"), false},
      {"logo as number", with(R"("logo_path":1)"), false},
      {"logo as object", with(R"("logo_path":{})"), false},
      {"logo null", with(R"("logo_path":null)"), true},
  });
}

TEST(ReadDesktopInfo, AppliesTheRulesOfTheRecord) {
  const std::string a160(160, 'a');
  std::string umlauts80, umlauts81;
  for (int i = 0; i < 80; ++i) umlauts80 += "ä";
  umlauts81 = umlauts80 + "ä";
  const std::string konto = "https://konto." + T;
  auto origins = [](const std::string& entries) { return with(R"("identity_origins":[)" + entries + "]"); };
  expect_bodies({
      {"brand empty", brand(""), false},
      {"brand blanks only", brand("   "), false},
      {"brand Unicode blanks only", brand("\xC2\xA0\xE3\x80\x80\\t"), false},
      {"brand with blanks around", brand("  Firma  "), true},
      {"brand 160 bytes", brand(a160), true},
      {"brand 161 bytes", brand(a160 + "a"), false},
      {"brand 80 umlauts", brand(umlauts80), true},
      {"brand 81 umlauts", brand(umlauts81), false},
      {"brand 150 letters and 11 blanks", brand("      " + std::string(150, 'b') + "     "), false},
      {"brand 150 letters and 10 blanks", brand("     " + std::string(150, 'b') + "     "), true},
      {"brand 160 bytes after unescaping",
       brand(std::string(80, 'a') +
             [] {
               std::string s;
               for (int i = 0; i < 40; ++i) s += "\\u00e4";
               return s;
             }()),
       true},
      {"product upper case", object(R"("product":"Lurdek-AI",)" + kBrand + "," + kPath + "," + kVersion),
       false},
      {"product with a blank", object(R"("product":"lurdek-ai ",)" + kBrand + "," + kPath + "," + kVersion),
       false},
      {"product shortened", object(R"("product":"lurdek",)" + kBrand + "," + kPath + "," + kVersion), false},
      {"path empty", object(kProduct + "," + kBrand + R"(,"stavrik_path":"",)" + kVersion), false},
      {"path relative", object(kProduct + "," + kBrand + R"(,"stavrik_path":"chat",)" + kVersion), false},
      {"path scheme-relative",
       object(kProduct + "," + kBrand + R"(,"stavrik_path":"//evil.example",)" + kVersion), false},
      {"path with backslash",
       object(kProduct + "," + kBrand + R"(,"stavrik_path":"/\\evil.example",)" + kVersion), false},
      {"path absolute URL",
       object(kProduct + "," + kBrand + R"(,"stavrik_path":"https://evil.example/",)" + kVersion), false},
      {"logo empty", with(R"("logo_path":"")"), false},
      {"logo file", with(R"("logo_path":"/logo.png")"), true},
      {"logo scheme-relative", with(R"("logo_path":"//evil.example/x.png")"), false},
      {"version empty", object(kProduct + "," + kBrand + "," + kPath + R"(,"minimum_app_version":"")"), true},
      {"origins empty", origins(""), true},
      {"origin plain", origins("\"" + konto + "\""), true},
      {"origin with port", origins("\"" + konto + ":8443\""), true},
      {"origin repeated", origins("\"" + konto + "\",\"" + konto + "\""), true},
      {"origin IPv4", origins(R"("https://127.0.0.1")"), true},
      {"origin IPv6", origins(R"("https://[::1]")"), true},
      {"origin IPv6 not compressed", origins(R"("https://[0:0::1]")"), false},
      {"origin IPv4 not canonical", origins(R"("https://127.1")"), false},
      {"origin ASCII form of an IDN", origins("\"https://xn--mller-kva." + T + "\""), true},
      {"origin IDN not in ASCII form", origins("\"https://müller." + T + "\""), false},
      {"origin upper case", origins("\"https://Konto." + T + "\""), false},
      {"origin trailing slash", origins("\"" + konto + "/\""), false},
      {"origin port 443 written", origins("\"" + konto + ":443\""), false},
      {"origin http", origins("\"http://konto." + T + "\""), false},
      {"origin without scheme", origins("\"konto." + T + "\""), false},
      {"origin empty", origins(R"("")"), false},
      {"origin with user", origins("\"https://u@konto." + T + "\""), false},
      {"origin with query", origins("\"" + konto + "?\""), false},
      {"origin with fragment", origins("\"" + konto + "#\""), false},
      {"origin with blank", origins("\" " + konto + "\""), false},
      {"second origin bad", origins("\"" + konto + "\",\"" + konto + "/\""), false},
  });
}

TEST(ReadDesktopInfo, BoundsTheNestingOfSkippedValues) {
  const auto nested = [](std::size_t depth) {
    return with("\"extra\":" + std::string(depth, '[') + std::string(depth, ']'));
  };
  EXPECT_TRUE(read_desktop_info(nested(512)));
  EXPECT_FALSE(read_desktop_info(nested(513)));
  // A hostile body deep beyond any stack is refused without trouble.
  EXPECT_FALSE(read_desktop_info(nested(1'000'000)));
  EXPECT_FALSE(read_desktop_info(std::string(1'000'000, '[')));
}

}  // namespace
}  // namespace lurdek::core
