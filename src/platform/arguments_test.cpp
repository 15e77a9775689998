/*
 * Checks ReadArguments against a table of two options that take values and one flag: each case
 * gives the arguments and either the words and options read or the single expected problem. The
 * second test covers Alone and TakesNextArgument, whose lookup uses the option exactly as written.
 */
#include "platform/arguments.h"

#include <gtest/gtest.h>

namespace tabula::platform {
namespace {

// "--dir" and "--count" take values; "--csv" does not.
constexpr KnownOption kOptions[] = {{"--dir", true}, {"--count", true}, {"--csv"}};

TEST(ArgumentsTest, OptionsAnywhereWithTheirValuesApartOrJoined) {
  using Kind = ArgumentProblem::Kind;
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> words;                // when read
    std::map<std::string, std::string> options;    // when read
    std::optional<ArgumentProblem> problem;
  } cases[] = {
      {{}, {}, {}, std::nullopt},
      {{"find", "Rossi"}, {"find", "Rossi"}, {}, std::nullopt},
      {{"--dir", "x", "find", "--csv", "Ros"}, {"find", "Ros"}, {{"--dir", "x"}, {"--csv", ""}}, std::nullopt},
      {{"find", "--dir=a=b", "--count="}, {"find"}, {{"--dir", "a=b"}, {"--count", ""}}, std::nullopt},
      {{"--dir", "--csv"}, {}, {{"--dir", "--csv"}}, std::nullopt},  // a value is taken as it is
      {{"-", "-x", ""}, {"-", "-x", ""}, {}, std::nullopt},            // words, not options
      {{"--colour"}, {}, {}, ArgumentProblem{Kind::kUnknownOption, "--colour"}},
      {{"--colour=red"}, {}, {}, ArgumentProblem{Kind::kUnknownOption, "--colour"}},
      {{"-dir", "x"}, {"-dir", "x"}, {}, std::nullopt},
      {{"find", "--dir"}, {}, {}, ArgumentProblem{Kind::kMissingValue, "--dir"}},
      {{"--csv=yes"}, {}, {}, ArgumentProblem{Kind::kUnwantedValue, "--csv"}},
      {{"--csv", "--csv"}, {}, {}, ArgumentProblem{Kind::kRepeated, "--csv"}},
      {{"--dir", "a", "--dir=b"}, {}, {}, ArgumentProblem{Kind::kRepeated, "--dir"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    // Preset to a sentinel, so a problem is compared only after a failed read, which must have
    // overwritten it.
    ArgumentProblem problem{Kind::kUnknownOption, "untouched"};
    std::optional<Arguments> read = ReadArguments(c.args, kOptions, &problem);
    // A read result comes exactly when no problem is expected.
    ASSERT_EQ(read.has_value(), !c.problem.has_value());
    if (c.problem) {
      EXPECT_EQ(problem.kind, c.problem->kind);
      EXPECT_EQ(problem.option, c.problem->option);
      continue;
    }
    EXPECT_EQ(read->words, c.words);
    EXPECT_EQ(read->options, c.options);
  }
}

TEST(ArgumentsTest, AnOptionAloneAndOneTakingTheNextArgument) {
  ArgumentProblem problem;
  const std::vector<std::string> alone = {"--csv"}, more = {"--csv", "x"};
  EXPECT_TRUE(ReadArguments(alone, kOptions, &problem)->Alone("--csv"));
  // Alone needs no word as well as a single option, so the word "x" makes it false.
  EXPECT_FALSE(ReadArguments(more, kOptions, &problem)->Alone("--csv"));
  EXPECT_FALSE(ReadArguments(alone, kOptions, &problem)->Alone("--dir"));
  EXPECT_TRUE(TakesNextArgument("--dir", kOptions));
  // "--dir=x" carries its value itself, so the exact-name lookup finds no "--dir=x" and gives
  // false.
  EXPECT_FALSE(TakesNextArgument("--dir=x", kOptions));
  EXPECT_FALSE(TakesNextArgument("--csv", kOptions));
  EXPECT_FALSE(TakesNextArgument("--other", kOptions));
}

}  // namespace
}  // namespace tabula::platform
