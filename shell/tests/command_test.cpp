// A page's call is answered exactly once, and a dropped call still reaches the page.
#include "lurdek/shell/command.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "lurdek/config/permissions.hpp"

namespace lurdek::shell {
namespace {

// One delivery to the answer callback, kept so the test can count deliveries.
struct Answer {
  bool ok;
  std::string payload;
};

// All copies share one answered state. The first resolve or reject wins, later ones on any copy
// are ignored, and destroying the copies adds no second answer.
TEST(CommandRequest, OnlyTheFirstAnswerOfAllCopiesCounts) {
  std::vector<Answer> answers;
  {
    CommandRequest request("connect", {{"input", "firma"}}, "main", [&](bool ok, std::string payload) {
      answers.push_back({ok, std::move(payload)});
    });
    CommandRequest copy = request;
    EXPECT_FALSE(request.answered());
    copy.resolve("null");
    request.reject("zu spät");
    copy.resolve("1");
    EXPECT_TRUE(request.answered());
  }  // all copies gone: no further "not answered"
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].payload, "null");
}

// A copy held in an optional keeps the call open after the original goes out of scope. Resetting
// that last copy sends exactly one rejection, carrying the not-answered message.
TEST(CommandRequest, DroppedUnansweredIsRejectedOnceTheLastCopyEnds) {
  std::vector<Answer> answers;
  std::optional<CommandRequest> kept;
  {
    CommandRequest request("resume", nlohmann::json::object(), "main", [&](bool ok, std::string payload) {
      answers.push_back({ok, std::move(payload)});
    });
    kept = request;
  }
  EXPECT_TRUE(answers.empty());  // a copy still lives
  kept.reset();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].payload, "command resume was not answered");
}

// string_arg fails with argument_error for a missing key and for a non-string value. It also fails
// when the arguments are not a JSON object.
TEST(CommandRequest, StringArgGivesTheValueOrTheShellsArgumentError) {
  const CommandRequest request("check_address", {{"input", "firma"}, {"number", 3}}, "main",
                               [](bool, std::string) {});
  ASSERT_TRUE(request.string_arg("input"));
  EXPECT_EQ(*request.string_arg("input"), "firma");
  for (const char* key : {"missing", "number"}) {
    auto value = request.string_arg(key);
    ASSERT_FALSE(value) << key;
    EXPECT_EQ(value.error(), config::argument_error("check_address", key));
  }
  const CommandRequest not_an_object("connect", nlohmann::json::array({"firma"}), "main",
                                     [](bool, std::string) {});
  EXPECT_FALSE(not_an_object.string_arg("input"));
}

}  // namespace
}  // namespace lurdek::shell
