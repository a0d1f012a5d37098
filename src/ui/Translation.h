#pragma once
// The language of efir's texts. Russian is the program's own and needs nothing; English comes
// from efir_en.qm, built from translations/efir_en.ts. Qt's own translations are not loaded.

#include <QString>
#include <optional>

#include "storage/Settings.h"

namespace efir {

// "ru" or "en", as --lang takes them.
std::optional<Language> languageNamed(const QString& name);

// Installs the translation for the language, once, before any window is built. Without its file
// the texts stay Russian and the standard error output says so.
void useLanguage(Language language);

}  // namespace efir
