/*
 * StartTranslation takes only the message category from the environment and binds the domain to
 * the folder that TranslationFolder finds. Tr and TrN then look texts up in that domain. Format
 * fills the translated patterns itself, taking only %s placeholders, so no printf conversion is
 * ever applied to a value.
 */
#include "platform/translation.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#ifndef TABULA_INSTALL_LOCALEDIR
#define TABULA_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace tabula::platform {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string TranslationFolder() {
  // An empty TABULA_LOCALEDIR is treated as unset.
  if (const char* set = std::getenv("TABULA_LOCALEDIR"); set != nullptr && *set != '\0') return set;
  std::vector<char> path(4096);
  // readlink does not terminate the buffer, so only its returned length is used.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length > 0) {
    std::string program(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    if (slash != std::string::npos) {
      // For example, /opt/t/bin/fpi gives /opt/t/bin/../share/locale; the path is left as built,
      // without normalising.
      const std::string beside = program.substr(0, slash) + "/../share/locale";
      if (IsFolder(beside)) return beside;
    }
  }
  // Returned even when that folder does not exist; gettext then finds no catalog and gives the
  // English texts.
  return TABULA_INSTALL_LOCALEDIR;
}

void StartTranslation() {
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(kTextDomain, TranslationFolder().c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Tr(const char* text) { return ::dgettext(kTextDomain, text); }

const char* TrN(const char* singular, const char* plural, std::uint64_t n) {
  return ::dngettext(kTextDomain, singular, plural, static_cast<unsigned long>(n));
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end is copied as it is.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    std::size_t index = next;
    std::size_t end = i + 1;
    // Only one digit from 1 to 9 can name a position. For "%2$s", index becomes 1 and end moves
    // onto the 's'.
    if (pattern[end] >= '1' && pattern[end] <= '9' && end + 2 < pattern.size() &&
        pattern[end + 1] == '$' && pattern[end + 2] == 's') {
      index = static_cast<std::size_t>(pattern[end] - '1');
      end += 2;
    } else if (pattern[end] == 's') {
      ++next;
    } else {
      // An unknown conversion keeps its percent sign, and the next pass copies the letter after
      // it, so "%d" stays "%d".
      text += '%';
      continue;
    }
    if (index < values.size()) {
      text += values.begin()[index];
    } else {
      // The placeholder is copied whole: substr from the '%' to end, for example "%3$s" when there
      // is one value.
      text += pattern.substr(i, end - i + 1);
    }
    i = end;
  }
  return text;
}

}  // namespace tabula::platform
