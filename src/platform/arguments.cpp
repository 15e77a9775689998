/*
 * Reads a program's arguments against its table of known options, keeping words in order and
 * options in a map keyed by name without "=VALUE". ReadArguments walks the arguments once, splits
 * each option at its first '=', looks the name up with Find, takes the next argument when the
 * option needs a value, and stops at the first problem. TakesNextArgument uses the same exact
 * lookup, so "--dir=x" is never found.
 */
#include "platform/arguments.h"

namespace tabula::platform {
namespace {

// A linear search by exact name; the first entry with that name wins, and no entry gives nullptr.
const KnownOption* Find(std::string_view name, std::span<const KnownOption> options) {
  for (const KnownOption& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> Arguments::Value(std::string_view name) const {
  auto found = options.find(std::string(name));
  if (found == options.end()) return std::nullopt;
  // A flag gives an empty string, not nothing.
  return found->second;
}

bool TakesNextArgument(std::string_view option, std::span<const KnownOption> options) {
  const KnownOption* known = Find(option, options);
  return known != nullptr && known->takes_value;
}

std::optional<Arguments> ReadArguments(std::span<const std::string> args,
                                       std::span<const KnownOption> options,
                                       ArgumentProblem* problem) {
  Arguments read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "-", "-x" and "" are words; "--" alone is read as an option named "--".
    if (!arg.starts_with("--")) {
      read.words.push_back(args[i]);
      continue;
    }
    std::string name(arg);
    std::optional<std::string> value;
    // Only the first '=' splits: "--dir=a=b" gives "a=b", and "--count=" gives an empty value that
    // still counts as given.
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = std::string(arg.substr(equals + 1));
    }
    const KnownOption* known = Find(name, options);
    if (known == nullptr) {
      *problem = {ArgumentProblem::Kind::kUnknownOption, name};
      return std::nullopt;
    }
    if (known->takes_value && !value) {
      if (i + 1 >= args.size()) {
        *problem = {ArgumentProblem::Kind::kMissingValue, name};
        return std::nullopt;
      }
      // The value is taken as it is, even "--csv", and skipped so it is not read again as a word.
      value = args[++i];
    }
    if (!known->takes_value && value) {
      *problem = {ArgumentProblem::Kind::kUnwantedValue, name};
      return std::nullopt;
    }
    // Both forms share one name, so "--dir a --dir=b" is Repeated.
    if (!read.options.emplace(name, value.value_or("")).second) {
      *problem = {ArgumentProblem::Kind::kRepeated, name};
      return std::nullopt;
    }
  }
  return read;
}

}  // namespace tabula::platform
