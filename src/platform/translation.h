// The words of the command-line side (the answers for scripts, the tools'
// help, progress and summary lines) in the user's language: the sources
// hold English texts, which are the message ids of the gettext domain
// "tabula"; po/it.po gives them in Italian. The locale is read as gettext
// reads it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); under the C locale nothing
// is translated, so scripts that set LC_ALL=C read one fixed English form.
// The full-screen program's own texts are Italian and never pass through
// here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tabula::platform {

inline constexpr const char* kTextDomain = "tabula";

// Takes the message category from the environment (setlocale(LC_MESSAGES,
// "") only: numbers and the character handling keep the C locale's rules)
// and binds the domain to the catalogs' folder, translations given in
// UTF-8. Called once at the start of a program's main.
void StartTranslation();

// The folder of the compiled catalogs (LANG/LC_MESSAGES/tabula.mo): the
// environment variable TABULA_LOCALEDIR when set; else share/locale beside
// the folder of the running program (PREFIX/bin -> PREFIX/share/locale, the
// build tree's bin -> its share/locale) when it exists; else the installed
// prefix's share/locale as configured.
std::string TranslationFolder();

// The text in the user's language; `text` itself when there is no
// translation or StartTranslation was not called.
const char* Tr(const char* text);
// The singular or the plural form for `n`, in the user's language.
const char* TrN(const char* singular, const char* plural, std::uint64_t n);

// `pattern` with each "%s" replaced by the next of `values` and "%N$s" by
// the Nth (from 1); "%%" is a percent sign. A pattern that names a value
// that is not there keeps the placeholder as it is.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tabula::platform
