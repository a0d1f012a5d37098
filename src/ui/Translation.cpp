/*
 * Maps a language code to a Language and installs the English texts when asked. Translators affect
 * only later lookups, so useLanguage has to run before texts are fetched, and after the
 * application object exists.
 */
#include "ui/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <cstdio>

namespace efir {

// The match is exact: "EN" or an empty name gives nullopt.
std::optional<Language> languageNamed(const QString& name) {
    if (name == "ru") return Language::Russian;
    if (name == "en") return Language::English;
    return std::nullopt;
}

void useLanguage(Language language) {
    if (language == Language::Russian) return;
    // Beside the program in the build tree, and where `cmake --install` puts it.
    const QDir program(QCoreApplication::applicationDirPath());
    const QString folders[] = {program.filePath("translations"),
                               program.filePath(EFIR_TRANSLATIONS_FROM_BIN)};
    // The application owns the translator, which must stay alive while installed.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load("efir_en", folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    // Neither folder had a loadable file.
    delete translator;
    std::fprintf(stderr,
                 "efir: no English translation (efir_en.qm) in %s or %s: the texts stay "
                 "Russian\n",
                 qPrintable(QDir::cleanPath(folders[0])), qPrintable(QDir::cleanPath(folders[1])));
}

}  // namespace efir
