/*
 * Drives KeyDecoder through a table of timed byte bursts and compares the keys read once
 * everything has settled, then checks the Escape timeout and Deadline step by step. Decode stamps
 * every byte of a burst with the same time, so a burst stands for bytes that arrive in one read.
 * Timing cases sit on both sides of the 50 ms kSequenceTimeout, because Feed first calls Expire
 * with the new byte's time. The two later tests check, outside the table, when a lone Escape comes
 * out and when a sequence's deadline moves.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabula::platform {
namespace {

using std::chrono::milliseconds;
using Time = KeyDecoder::Time;

// Bytes that arrive together, `at` milliseconds after the start.
struct Burst {
  // Milliseconds after the start; the bursts of a case must not go backwards in time, as Feed
  // requires.
  int at;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Burst> input;
  std::string keys;  // what the program reads, once everything has settled
};

std::string Decode(const std::vector<Burst>& input) {
  KeyDecoder decoder;
  // A default time point: only the differences between the times fed matter to the decoder.
  Time start{};
  Time last = start;
  for (const auto& burst : input) {
    last = start + milliseconds(burst.at);
    for (char c : burst.bytes) decoder.Feed(static_cast<std::uint8_t>(c), last);
  }
  // A second past the last burst is well beyond kSequenceTimeout, so a trailing lone Escape comes
  // out as 27 and any other unfinished sequence or character is dropped before the queue is
  // drained.
  decoder.Expire(last + milliseconds(1000));
  std::string keys;
  while (auto key = decoder.Take()) keys.push_back(static_cast<char>(*key));
  return keys;
}

// Worked timing: in "Escape then a key after the timeout" the u arrives at 50 ms, and Feed's
// Expire finds 50 - 0 >= 50, so Escape is settled first and u is a key of its own; at 49 ms the
// same u is swallowed as an Alt-key.
const Case kCases[] = {
    // One-byte keys.
    {"letters and digits", {{0, "aZ4$ "}}, "aZ4$ "},
    {"carriage return is Enter", {{0, "\r"}}, "\r"},
    {"line feed is Enter", {{0, "\n"}}, "\r"},
    {"DEL is backspace", {{0, "\x7f"}}, "\b"},
    {"backspace", {{0, "\b"}}, "\b"},
    {"other control codes pass", {{0, std::string("\x01\t\x1a\0", 4)}}, std::string("\x01\t\x1a\0", 4)},
    // Escape.
    {"lone Escape", {{0, "\x1b"}}, "\x1b"},
    {"Escape then a key after the timeout", {{0, "\x1b"}, {50, "u"}}, "\x1bu"},
    {"Escape, Escape after the timeout", {{0, "\x1b"}, {60, "\x1b"}}, "\x1b\x1b"},
    {"Alt-key within the timeout", {{0, "\x1b"}, {49, "u"}, {200, "x"}}, "x"},
    {"Alt-Enter", {{0, "\x1b\r"}}, ""},
    {"Escape Escape within the timeout", {{0, "\x1b\x1b"}}, "\x1b\x1b"},
    {"Escape at auto-repeat speed", {{0, "\x1b"}, {25, "\x1b"}, {50, "\x1b"}, {75, "\x1b"}}, "\x1b\x1b\x1b\x1b"},
    {"Escape Escape, then a cursor key", {{0, "\x1b\x1b[A"}}, "\x1b"},
    {"Escape Escape, then an Alt-key", {{0, "\x1b"}, {20, "\x1b"}, {40, "x"}}, "\x1b"},
    {"Alt with a UTF-8 letter", {{0, "\x1b\xc3\xac" "a"}}, "a"},
    // Cursor, editing and function keys in their usual forms.
    {"cursor keys, CSI", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}}, ""},
    {"cursor keys, SS3", {{0, "\x1bOA\x1bOB"}}, ""},
    {"Home, End, Delete, PageUp", {{0, "\x1b[1~\x1b[4~\x1b[3~\x1b[5~\x1b[H\x1b[F"}}, ""},
    {"F1-F4 SS3, F5 and F12 CSI", {{0, "\x1bOP\x1bOS\x1b[15~\x1b[24~"}}, ""},
    {"modified keys", {{0, "\x1b[1;5A\x1b[3;2~\x1bO5P\x1b[27;5;13~"}}, ""},
    {"Linux console F1", {{0, "\x1b[[A"}}, ""},
    {"keys between sequences survive", {{0, "a\x1b[Ab\x1bOBc"}}, "abc"},
    {"cursor key split across reads", {{0, "\x1b"}, {20, "["}, {40, "A"}}, ""},
    {"sequence split across reads", {{0, "\x1b"}, {10, "[1"}, {20, ";5"}, {30, "A"}, {40, "x"}}, "x"},
    {"unfinished CSI is dropped", {{0, "\x1b[1;"}, {100, "x"}}, "x"},
    {"unfinished CSI is dropped at the end", {{0, "\x1b[5"}}, ""},
    {"control code breaks a CSI", {{0, "\x1b[1\r"}}, "\r"},
    {"Escape inside a CSI starts anew", {{0, "\x1b[1\x1b"}}, "\x1b"},
    // UTF-8.
    {"accented letters", {{0, "\xc3\xac\xc3\xa0\xc3\xa8\xc3\xa9\xc3\xb2\xc3\xb9"}}, "\x8d\x85\x8a\x82\x95\x97"},
    {"three-byte character in the code page", {{0, "\xe2\x95\x94"}}, "\xc9"},
    {"character outside the code page", {{0, "\xe2\x82\xac" "a"}}, "a"},
    {"four-byte character", {{0, "\xf0\x9f\x98\x80" "a"}}, "a"},
    {"glyph of a control code gives no control code", {{0, "\xe2\x98\xba\xe2\x8c\x82"}}, ""},
    {"lone continuation byte", {{0, "\x80" "a"}}, "a"},
    // Which bytes are valid UTF-8 is the platform decoder's, tested there.
    {"invalid UTF-8 gives no key", {{0, "\xc0\xaf\xe0\x83\xac" "a"}}, "a"},
    {"truncated character, then a key", {{0, "\xc3" "a\xe2\x95"}, {5, "b"}}, "ab"},
    {"truncated character times out", {{0, "\xc3"}, {100, "\xac"}}, ""},
};

// EXPECT rather than ASSERT, so every failing case is reported, each by its name.
TEST(KeyDecoderTest, DecodesByteSequences) {
  for (const auto& c : kCases) {
    EXPECT_EQ(Decode(c.input), c.keys) << c.name;
  }
}

// The comparison in Expire is >=: at 49 ms nothing comes out, and at exactly 50 ms the Escape
// does.
TEST(KeyDecoderTest, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  Time start{};
  decoder.Feed(27, start);
  EXPECT_EQ(decoder.Take(), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), start + KeyDecoder::kSequenceTimeout);
  decoder.Expire(start + milliseconds(49));
  EXPECT_EQ(decoder.Take(), std::nullopt);
  decoder.Expire(start + milliseconds(50));
  EXPECT_EQ(decoder.Take(), 27);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

// The deadline counts from the latest byte of a sequence: ESC at 0 and '[' at 30 give 30 + 50 = 80
// ms. 'A' is a final byte, so the decoder is back in ground state with no deadline and no key.
TEST(KeyDecoderTest, DeadlineFollowsTheLastByteOfASequence) {
  KeyDecoder decoder;
  Time start{};
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed(27, start);
  decoder.Feed('[', start + milliseconds(30));
  EXPECT_EQ(decoder.Deadline(), start + milliseconds(80));
  decoder.Feed('A', start + milliseconds(40));
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  EXPECT_EQ(decoder.Take(), std::nullopt);
}

}  // namespace
}  // namespace tabula::platform
