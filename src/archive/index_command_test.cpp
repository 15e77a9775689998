// The IndexCommand reader on its own: the typed command each text gives.
// Which texts are refused is shown, with the engine's answers, in
// index_engine_test.cpp.
#include "archive/index_command.h"

#include <gtest/gtest.h>

#include <string>

namespace tabula::archive {
namespace {

struct ReadCase {
  std::string_view text;
  IndexVerb verb;
  int file;
  int key_number;
  std::string_view typed_text;
};

TEST(IndexCommandTest, ReadsEachVerbIntoItsFields) {
  const ReadCase cases[] = {
      {"O\\TABULA.KEY\\1", IndexVerb::kOpen, 1, 0, "TABULA.KEY"},
      {"O\\A.KEY\\other\\ 7", IndexVerb::kOpen, 7, 0, "A.KEY"},
      {"/O/x\\y/20", IndexVerb::kOpen, 20, 0, "x\\y"},
      {"K\\  3", IndexVerb::kClose, 3, 0, ""},
      {"T\\001", IndexVerb::kCount, 1, 0, ""},
      {"N\\19", IndexVerb::kNext, 19, 0, ""},
      {"P\\2", IndexVerb::kPrevious, 2, 0, ""},
      {"Xanything", IndexVerb::kHighWord, 0, 0, ""},
      {"G\\2\\1\\Rossi M", IndexVerb::kGet, 1, 2, "Rossi M"},
      {"G\\0255\\20\\\\", IndexVerb::kGet, 20, 255, ""},
      {"G\\ 0\\ 1\\ab\\cd", IndexVerb::kGet, 1, 0, "ab"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    IndexCommand command;
    ASSERT_EQ(ReadIndexCommand(c.text, &command), IndexStatus::kOk);
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.file, c.file);
    EXPECT_EQ(command.key_number, c.key_number);
    EXPECT_EQ(command.text, c.typed_text);
    if (!command.text.empty()) {
      // Read in place: the text views the command, it is not a copy.
      EXPECT_GE(command.text.data(), c.text.data());
      EXPECT_LE(command.text.data() + command.text.size(), c.text.data() + c.text.size());
    }
  }
}

TEST(IndexCommandTest, AGetNotesWhetherASeparatorEndsItsText) {
  // The engine answers 8 for the first only once it has found the slot open.
  const std::pair<std::string_view, bool> cases[] = {
      {"G\\1\\1\\", true}, {"G\\1\\1\\\\", false}, {"G\\1\\1\\A", true}, {"G\\1\\1\\A\\", false}};
  for (const auto& [text, ends_command] : cases) {
    IndexCommand command;
    ASSERT_EQ(ReadIndexCommand(text, &command), IndexStatus::kOk) << text;
    EXPECT_EQ(command.text_ends_command, ends_command) << text;
  }
}

TEST(IndexCommandTest, LengthLimitCountsAfterTheSeparatorCharacter) {
  IndexCommand command;
  std::string get = "G\\1\\1\\" + std::string(249, 'A');  // 255 characters
  EXPECT_EQ(ReadIndexCommand(get, &command), IndexStatus::kOk);
  EXPECT_EQ(ReadIndexCommand("/G/1/1/" + std::string(249, 'A'), &command), IndexStatus::kOk);
  EXPECT_EQ(ReadIndexCommand(get + "A", &command), IndexStatus::kMalformed);
  EXPECT_EQ(ReadIndexCommand("X" + std::string(400, '\\'), &command), IndexStatus::kOk);
}

}  // namespace
}  // namespace tabula::archive
