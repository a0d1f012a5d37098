// The English texts: every Russian text of translations/efir_en.ts has an English form in the
// built efir_en.qm, the real forms show them when English is chosen (and the program's own
// Russian ones otherwise), the texts that are English already and the window titles are the
// same in both, and the language chosen in the popup menu is kept in efir.conf.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <fstream>
#include <iterator>
#include <string>

#include "support/RunningForms.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/KeysWindow.h"

namespace efir {
namespace {

// One character of U+0400 to U+04FF is enough for a match: "Мон 1" matches in spite of its digit,
// "FilterProperty" does not.
const QRegularExpression kCyrillic("[\\x{0400}-\\x{04FF}]");
const QString kBuiltTranslation = EFIR_BUILD_DIR "/translations/efir_en.qm";

// The three parts together are the key a text is looked up by, so the same source may stand in two
// contexts, or twice in one with different comments.
struct Message {
    QString context;
    QString source;
    QString comment;
};

// Reads the messages in file order. A context's name comes before its messages, so the last name
// read is kept and copied into each message that follows it.
std::vector<Message> messagesOf(const QString& tsFile) {
    QFile file(tsFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << tsFile.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    // atEnd() is also true after a parse error, so a malformed file ends the loop too; hasError()
    // below tells the two apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // readElementText() leaves the reader on the end tag of the same element, so the tests
        // below it do not match in the same round.
        if (xml.name() == u"name") context = xml.readElementText();
        if (xml.name() == u"message") messages.push_back({context, {}, {}});
        // Source and comment go to the message begun last; back() needs one, so the message's
        // start tag has to come first.
        if (xml.name() == u"source") messages.back().source = xml.readElementText();
        if (xml.name() == u"comment") messages.back().comment = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

TEST(EnglishTranslation, HoldsAnEnglishTextForEveryRussianOne) {
    const std::vector<Message> messages = messagesOf(EFIR_SOURCE_DIR "/translations/efir_en.ts");
    // Without a lower limit, an empty list would pass the loop below with nothing checked.
    ASSERT_GT(messages.size(), 40u);
    QTranslator english;
    ASSERT_TRUE(english.load(kBuiltTranslation)) << kBuiltTranslation.toStdString();
    for (const Message& m : messages) {
        SCOPED_TRACE(m.source.toStdString());
        EXPECT_TRUE(m.source.contains(kCyrillic));
        // A key that is not in the .qm gives a null string, which the isEmpty() check catches.
        const QString text = english.translate(m.context.toUtf8(), m.source.toUtf8(),
                                               m.comment.isEmpty() ? nullptr : m.comment.toUtf8());
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(kCyrillic)) << text.toStdString();
        // The places a text fills in go through.
        for (const QString& place : {"%1", "%2", "%3", "%4"})
            EXPECT_EQ(text.contains(place), m.source.contains(place)) << place.toStdString();
    }
}

// Inside this class a plain Language means the fixture itself, hence efir::Language for the enum.
// Nothing is started in the constructor, as the translator has to be chosen first.
class Language : public test::RunningForms {
  protected:
    Language() : RunningForms("language") {}
    ~Language() override { QCoreApplication::removeTranslator(&english_); }
    // The translator goes in before start(), so the forms are built with it in place. For Russian
    // none is installed and the source texts show as they are.
    void startIn(efir::Language language) {
        if (language == efir::Language::English) {
            ASSERT_TRUE(english_.load(kBuiltTranslation));
            QCoreApplication::installTranslator(&english_);
        }
        start();
    }
    TForm2& panel() { return app_->form2(); }
    // A separator has an empty text, so it appears as "" in the expected lists.
    QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* item : menu->actions()) texts << item->text();
        return texts;
    }
    // Relies on the language item being the last of the popup menu; menu() is null for an item
    // without a submenu.
    QMenu* languageMenu() { return panel().popupMenu()->actions().last()->menu(); }
    QTranslator english_;
};

TEST_F(Language, ThePanelAndThePopupMenuShowTheTextsOfTheLanguageChosen) {
    const struct {
        efir::Language language;
        QStringList menu;
        QString volumeHint;
        QString firstMonitor;
        QString keysTitle;
        QString keysFirstAction;
    } cases[] = {
        {efir::Language::Russian,
         {"FilterProperty", "Автонастройка", "", "Деинтерлейс", "Сохранять пропорции", "Без звука",
          "Показывать канал", "Снимок", "Запись", "Формат записи", "Станции", "Звук",
          "Язык / Language"},
         "Громкость",
         "Мон 1",
         "Клавиши",
         "следующий / предыдущий канал (окно TV)"},
        {efir::Language::English,
         {"FilterProperty", "Auto scan", "", "Deinterlace", "Keep aspect ratio", "Mute",
          "Show channel", "Screenshot", "Record", "Recording format", "Stations", "Sound",
          "Язык / Language"},
         "Volume",
         "Mon 1",
         "Keys",
         "next / previous channel (TV window)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volumeHint.toStdString());
        startIn(c.language);
        EXPECT_EQ(menuTexts(panel().popupMenu()), c.menu);
        EXPECT_EQ(panel().findChild<QSlider*>("TrackBar6")->toolTip(), c.volumeHint);
        // With no name given this takes the first combo box found, so another one placed before it
        // in the panel would be read instead.
        EXPECT_EQ(panel().findChild<QComboBox*>()->itemText(0), c.firstMonitor);
        EXPECT_EQ(panel().keysWindow()->windowTitle(), c.keysTitle);
        QStringList keyLabels;
        for (QLabel* label : panel().keysWindow()->findChildren<QLabel*>())
            keyLabels << label->text();
        EXPECT_TRUE(keyLabels.contains(c.keysFirstAction)) << keyLabels.join("|").toStdString();
        // The same in both languages: the window titles, the pages' captions, "DeskTop" and the
        // language menu, whose items each name their language in it.
        EXPECT_EQ(panel().windowTitle(), "TV & Radio control");
        EXPECT_EQ(app_->form1().windowTitle(), "TV");
        QStringList pages;
        for (int i = 0; i < panel().pageControl()->count(); ++i)
            pages << panel().pageControl()->tabText(i);
        EXPECT_EQ(pages, QStringList({"TV", "Radio", "Play"}));
        EXPECT_EQ(menuTexts(languageMenu()), QStringList({"Русский", "English"}));
        // The forms go before the translator does, and the next round starts with neither. After
        // the Russian round there is no translator to remove, which does no harm.
        app_.reset();
        QCoreApplication::removeTranslator(&english_);
    }
    EXPECT_TRUE(errors_.messages.empty());
}

// The choice is checked as efir.conf has it, and a new one is kept there for the next start.
TEST_F(Language, TheLanguageChosenInTheMenuIsKeptForTheNextStart) {
    start();
    QMenu* menu = languageMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();
    // The zero timer fires once exec() runs, so the panel is closed from inside the event loop. If
    // the close is refused, exit(1) ends the loop instead of leaving the test waiting.
    QTimer::singleShot(0, &panel(), [this] {
        if (!panel().close()) QApplication::exit(1);
    });
    QApplication::exec();
    app_.reset();
    std::ifstream in(folder_ / "efir.conf");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The newlines on both sides make it a whole line: "language=en" at the end of a longer key,
    // or with a longer value, would not match.
    EXPECT_NE(text.find("\nlanguage=en\n"), std::string::npos) << text;

    // The second start has no translator either: only the check marks, taken from the kept choice,
    // are looked at here.
    start();
    EXPECT_FALSE(languageMenu()->actions()[0]->isChecked());
    EXPECT_TRUE(languageMenu()->actions()[1]->isChecked());
    EXPECT_TRUE(errors_.messages.empty());
}

}  // namespace
}  // namespace efir
