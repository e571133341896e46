/*
 * Checks that GuardedUrls matches whole strings exactly, lets each guard go once and forgets the
 * oldest entries past its limit, and that is_page_document accepts only an exact "document".
 */
#include "web_process/navigation_guard.hpp"

#include <gtest/gtest.h>

namespace lurdek::shell::gtk::web_process {
namespace {

TEST(GuardedUrls, EachGuardStopsOneRequestForExactlyItsUrl) {
  GuardedUrls guarded;
  guarded.add("https://fremd.example/pfad?rahmen=1");
  guarded.add("https://fremd.example/pfad?rahmen=1");  // named twice, guarded once
  // A different query, or no query at all, is not the guarded URL, because matching compares whole
  // strings.
  EXPECT_FALSE(guarded.take("https://fremd.example/pfad?rahmen=2"));
  EXPECT_FALSE(guarded.take("https://fremd.example/pfad"));
  EXPECT_TRUE(guarded.contains("https://fremd.example/pfad?rahmen=1"));
  EXPECT_TRUE(guarded.take("https://fremd.example/pfad?rahmen=1"));
  EXPECT_FALSE(guarded.contains("https://fremd.example/pfad?rahmen=1"));
  EXPECT_FALSE(guarded.take("https://fremd.example/pfad?rahmen=1"));
  EXPECT_EQ(guarded.size(), 0u);
}

TEST(GuardedUrls, AFloodForgetsTheOldestFirst) {
  GuardedUrls guarded;
  // The loop adds limit + 1 URLs, numbered 0 through 512. The last add evicts number 0, which
  // leaves 1 through 512 guarded.
  for (std::size_t i = 0; i <= GuardedUrls::limit; ++i)
    guarded.add("https://fremd.example/" + std::to_string(i));
  EXPECT_EQ(guarded.size(), GuardedUrls::limit);
  EXPECT_FALSE(guarded.take("https://fremd.example/0"));
  EXPECT_TRUE(guarded.take("https://fremd.example/1"));
  EXPECT_TRUE(guarded.take("https://fremd.example/" + std::to_string(GuardedUrls::limit)));
}

TEST(FetchMetadata, OnlyThePagesDocumentIsThePages) {
  struct Case {
    const char* destination;
    bool page;
  };
  // "Document" fails because strcmp is case-sensitive. An empty string and a null pointer both
  // count as not the page's.
  const Case cases[] = {{"document", true},  {"iframe", false}, {"frame", false}, {"embed", false},
                        {"Document", false}, {"", false},       {nullptr, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_page_document(c.destination), c.page) << (c.destination ? c.destination : "(none)");
  }
}

}  // namespace
}  // namespace lurdek::shell::gtk::web_process
