/*
 * Checks Format against a table of patterns covering sequential and positional placeholders, %%
 * escapes, placeholders left without a value, and unknown conversions and a trailing percent kept
 * literally.
 */
#include "platform/translation.h"

#include <gtest/gtest.h>

namespace tabula::platform {
namespace {

TEST(Format, PutsTheValuesInTheirPlaces) {
  struct Case {
    std::string_view pattern;
    std::initializer_list<std::string_view> values;
    std::string text;
  } cases[] = {
      {"%s wants a value", {"--fed"}, "--fed wants a value"},
      {"%s: %s of %s", {"a", "b", "c"}, "a: b of c"},
      {"%2$s before %1$s", {"one", "two"}, "two before one"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"no value %s %s", {"x"}, "no value x %s"},
      {"%3$s missing", {"x"}, "%3$s missing"},
      {"%d and %", {}, "%d and %"},
      {"%s", {""}, ""},
  };
  // The pattern is printed with a failure to name the case.
  for (const Case& c : cases) EXPECT_EQ(Format(c.pattern, c.values), c.text) << c.pattern;
}

}  // namespace
}  // namespace tabula::platform
