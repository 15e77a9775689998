// The one reader of command-line arguments shared by the programs (tabula's
// answers, FPI, tabula-import): options "--name", "--name VALUE" and
// "--name=VALUE" anywhere among the words, "--help" and "--version". Each
// program says what its options are, what its words mean and, in its own
// language, what went wrong; a usage error ends every program with the same
// exit status.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabula::platform {

// The exit status of a command line the program does not understand.
inline constexpr int kUsageExitStatus = 2;

struct KnownOption {
  std::string_view name;  // "--dir"
  bool takes_value = false;
};

struct Arguments {
  std::vector<std::string> words;             // what is not an option, in order
  std::map<std::string, std::string> options;  // given options; "" for a flag

  bool Has(std::string_view name) const { return options.contains(std::string(name)); }
  // The option's value; nothing when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
  // Only this option and no word: "--help" or "--version" standing alone.
  bool Alone(std::string_view name) const { return words.empty() && options.size() == 1 && Has(name); }
};

// What is wrong with a command line, for the program to put in its words.
struct ArgumentProblem {
  enum class Kind { kUnknownOption, kMissingValue, kUnwantedValue, kRepeated };
  Kind kind;
  std::string option;  // as written, without "=VALUE"
};

// Reads `args` (the arguments after the program's name). An argument that
// begins with "--" is an option; anything else, "-" and "-x" included, is a
// word. Gives the arguments, or nothing with *problem set for an option not
// in `options`, one without the value it takes (or with one it does not
// take), or one given twice.
std::optional<Arguments> ReadArguments(std::span<const std::string> args,
                                       std::span<const KnownOption> options,
                                       ArgumentProblem* problem);

// Whether `option` (as written, possibly "--name=VALUE") is one of `options`
// that takes a value given apart, in the next argument.
bool TakesNextArgument(std::string_view option, std::span<const KnownOption> options);

}  // namespace tabula::platform
