#include "archive/index_command.h"

namespace tabula::archive {

namespace {

constexpr std::size_t kMaxCommandLength = 255;
constexpr char kDefaultSeparator = '\\';

// Blanks, then one to max_digits decimal digits of value lo..hi.
bool ParseNumber(std::string_view field, std::size_t max_digits, int lo, int hi, int* value) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.empty() || field.size() > max_digits) return false;
  int n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return false;
  *value = n;
  return true;
}

// The fields of one IndexCommand, read left to right.
class FieldReader {
 public:
  FieldReader(std::string_view rest, char separator) : rest_(rest), separator_(separator) {}

  bool Separator() {
    if (rest_.empty() || rest_.front() != separator_) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // A number field up to the next separator or the end.
  bool Number(std::size_t max_digits, int lo, int hi, int* value) {
    return ParseNumber(Text(), max_digits, lo, hi, value);
  }

  // Every character up to the next separator or the end.
  std::string_view Text() {
    std::string_view text = rest_.substr(0, rest_.find(separator_));
    rest_.remove_prefix(text.size());
    return text;
  }

  bool AtEnd() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  char separator_;
};

// After "O": separator, name up to the next separator, and the file number
// read from the end, after the last separator.
bool ReadOpen(std::string_view rest, char separator, IndexCommand* command) {
  if (rest.empty() || rest.front() != separator) return false;
  rest.remove_prefix(1);
  std::size_t last = rest.rfind(separator);
  if (last == std::string_view::npos) return false;
  if (!ParseNumber(rest.substr(last + 1), 2, 1, kIndexSlotCount, &command->file)) return false;
  command->text = rest.substr(0, rest.find(separator));
  return !command->text.empty();
}

// After "K", "T", "N" or "P": separator and file number, nothing more.
bool ReadFileOnly(FieldReader reader, IndexCommand* command) {
  return reader.Separator() && reader.Number(3, 1, kIndexSlotCount, &command->file) &&
         reader.AtEnd();
}

// After "G": key number, file number and the key text, noting whether a
// separator ends it.
bool ReadGet(FieldReader reader, IndexCommand* command) {
  int key_number;
  if (!reader.Separator() || !reader.Number(4, 0, 255, &key_number) || !reader.Separator() ||
      !reader.Number(3, 1, kIndexSlotCount, &command->file) || !reader.Separator()) {
    return false;
  }
  command->key_number = static_cast<std::uint8_t>(key_number);
  command->text = reader.Text();
  command->text_ends_command = reader.AtEnd();
  return true;
}

}  // namespace

IndexStatus ReadIndexCommand(std::string_view text, IndexCommand* command) {
  char separator = kDefaultSeparator;
  if (!text.empty() && static_cast<unsigned char>(text.front()) < '0') {
    separator = text.front();
    text.remove_prefix(1);
  }
  if (text.empty()) return IndexStatus::kMalformed;
  char letter = text.front();
  *command = IndexCommand{};
  if (letter == 'X') return IndexStatus::kOk;
  if (text.size() > kMaxCommandLength) return IndexStatus::kMalformed;
  FieldReader reader(text.substr(1), separator);
  bool read = false;
  switch (letter) {
    case 'O':
      read = ReadOpen(reader.rest(), separator, command);
      break;
    case 'K':
    case 'T':
    case 'N':
    case 'P':
      read = ReadFileOnly(reader, command);
      break;
    case 'G':
      read = ReadGet(reader, command);
      break;
    default:
      break;
  }
  if (!read) return IndexStatus::kMalformed;
  command->verb = static_cast<IndexVerb>(letter);
  return IndexStatus::kOk;
}

}  // namespace tabula::archive
