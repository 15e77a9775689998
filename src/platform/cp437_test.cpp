#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace tabula::platform {
namespace {

TEST(Cp437Test, EveryByteShowsAsAPrintableCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    SCOPED_TRACE(byte);
    EXPECT_GE(ch, U' ');                          // no C0 control, no NUL
    EXPECT_FALSE(ch >= 0x7F && ch < 0xA0);        // no DEL, no C1 control
  }
}

TEST(Cp437Test, ReverseLookupGivesBackEveryByte) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);  // not 0, which also shows as a blank
}

TEST(Cp437Test, KnownCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t ch;
  };
  const Case cases[] = {
      {0, U' '},     {1, U'☺'},     {27, U'←'},    {65, U'A'},    {127, U'⌂'},
      {130, U'é'},   {133, U'à'},   {138, U'è'},   {141, U'ì'},   {149, U'ò'},
      {151, U'ù'},   {179, U'│'},   {186, U'║'},   {187, U'╗'},   {188, U'╝'},
      {191, U'┐'},   {192, U'└'},   {196, U'─'},   {200, U'╚'},   {201, U'╔'},
      {205, U'═'},   {217, U'┘'},   {218, U'┌'},   {225, U'ß'},   {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.ch);
  }
}

TEST(Cp437Test, CharactersOutsideTheCodePageHaveNoByte) {
  for (char32_t ch : {U'€', U'È', U'\u0000', U'\u001B', U'\u0080', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(ch), std::nullopt) << static_cast<unsigned>(ch);
  }
}

TEST(Cp437Test, TextsToAndFromUtf8) {
  // Every byte there and back.
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("M\x81ller \xCD"), "M\xC3\xBCller \xE2\x95\x90");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b", 3)), "a b");

  EXPECT_EQ(Utf8ToCp437("Caf\xC3\xA9"), "Caf\x82");
  const char* refused[] = {
      "\xE2\x82\xAC",      // the euro sign: not in the code page
      "a\tb",               // a control code
      "\xC3",               // cut short
      "\xC3\x28",           // a bad continuation byte
      "\xC0\xAF",           // an overlong form
      "\xE0\x80\xAF",       // an overlong form
      "\xED\xA0\x80",       // a surrogate
      "\xFF",
  };
  for (const char* text : refused) EXPECT_EQ(Utf8ToCp437(text), std::nullopt) << text;
}

}  // namespace
}  // namespace tabula::platform
