/*
 * Builds the control panel, a small fixed window of three mode pages, sliders, a monitor chooser
 * and a popup menu, and turns its clicks, keys, wheel notches and timer ticks into calls of
 * handler functions that work on the shared Context. The handlers' results come back through the
 * plain setters and getters. Marks for mute, recording and sound are read again from their source
 * after a click, while efir's other choices live in the menu items: showSettings() writes them,
 * settings() reads them and settingsChanged_ reports them. The constructor's order matters, as
 * signals and the event filter rely on widgets made before them.
 */
#include "ui/Form2.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSlider>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>

#include "app/AutoTune.h"
#include "app/ModeSwitch.h"
#include "controls/Display.h"
#include "controls/Picture.h"
#include "controls/Volume.h"
#include "playback/Playback.h"
#include "radio/RadioPanel.h"
#include "record/RecordingSession.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"
#include "tv/TvSound.h"
#include "ui/ComboArrowStyle.h"
#include "ui/Form1.h"
#include "ui/Glyphs.h"
#include "ui/KeysWindow.h"
#include "ui/LedLabel.h"
#include "ui/ProgressBox.h"
#include "ui/ScrollingText.h"
#include "ui/StationsMenu.h"

namespace efir {

namespace {

// Tabs 19 pixels high, as the panel was laid out for.
class PageTabBar : public QTabBar {
  public:
    using QTabBar::QTabBar;

  protected:
    // The caption's width plus 8 pixels on each side: a caption 20 pixels wide gets a tab of 36.
    QSize tabSizeHint(int index) const override {
        return {fontMetrics().horizontalAdvance(tabText(index)) + 16, 19};
    }
    // The style's shape with the caption centred in it: the style's own text margins would
    // not fit three captions into the panel's width.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            p.drawControl(QStyle::CE_TabBarTabShape, tab);
            QRect text = tab.rect;
            // The captions of the tabs behind sit a pixel lower than the current one's.
            if (i != currentIndex()) text.translate(0, 1);
            p.drawText(text, Qt::AlignCenter, tab.text);
        }
    }
};

// A subclass is needed because QTabWidget::setTabBar() is protected.
class PageControl : public QTabWidget {
  public:
    explicit PageControl(QWidget* parent) : QTabWidget(parent) {
        auto* bar = new PageTabBar(this);
        // Arrow keys belong to the radio tuning, not to the tabs.
        bar->setFocusPolicy(Qt::NoFocus);
        // The three settings keep each tab at the width tabSizeHint() gives: not stretched over
        // the panel, no caption shortened and no scroll arrows taking up room.
        bar->setExpanding(false);
        bar->setElideMode(Qt::ElideNone);
        bar->setUsesScrollButtons(false);
        // QTabWidget wants its bar before the first page is added, so this belongs in the
        // constructor.
        setTabBar(bar);
    }
};

// Left edges and tops of SpeedButton1..SpeedButton14 on the "TV" page.
constexpr QPoint kChannelButtonPlaces[14] = {{1, 8},  {25, 8},  {49, 8},  {73, 8},  {97, 8},
                                             {1, 32}, {25, 32}, {48, 32}, {72, 32}, {96, 32},
                                             {0, 56}, {24, 56}, {48, 56}, {72, 56}};

// Slider rows from the top: volume, brightness, contrast, saturation, gamma, hue.
struct SliderPlace {
    // The number in the slider's name, counted from 1; its place in TrackBars and sliderAdapters_
    // is one less.
    int trackBar;
    int top;
    // Only marked for translation here. The table is a compile-time constant, so buildSliders()
    // looks the translation up when it sets the tooltip.
    const char* hint;
};
// Ordered by place on the panel, not by number; a row can move without touching the handlers,
// which go by trackBar.
constexpr SliderPlace kSliderPlaces[6] = {
    {6, 136, QT_TRANSLATE_NOOP("efir", "Громкость")},
    {1, 147, QT_TRANSLATE_NOOP("efir", "Яркость")},
    {2, 159, QT_TRANSLATE_NOOP("efir", "Контрастность")},
    {5, 171, QT_TRANSLATE_NOOP("efir", "Насыщенность")},
    {3, 183, QT_TRANSLATE_NOOP("efir", "Гамма")},
    {4, 195, QT_TRANSLATE_NOOP("efir", "Оттенок")},
};

// Lets a scan report to a progress dialog and learn from it whether the user cancelled. It keeps
// only a reference, so the dialog must outlive it.
class QtScanProgress : public ScanProgress {
  public:
    explicit QtScanProgress(QProgressDialog& dialog) : dialog_(dialog) {}
    bool step(int32_t channel, int32_t lowest, int32_t highest, int32_t found) override {
        // One more than the last value set below: channels 1 to 69 give a range of 0 to 69, and
        // channel 69 sets 68. By default QProgressDialog resets itself on reaching its maximum, so
        // staying below keeps it up during the last channel. At least 1, since a range of 0 to 0
        // would show Qt's busy display.
        dialog_.setRange(0, std::max(1, highest - lowest + 1));
        dialog_.setLabelText(QCoreApplication::translate("efir", "Канал %1 (%2–%3)\nНайдено: %4")
                                 .arg(channel)
                                 .arg(lowest)
                                 .arg(highest)
                                 .arg(found));
        // In a modal dialog setValue() also runs the pending events, which is how a click on
        // Cancel gets through while the scan holds the thread; hence the question comes after it.
        dialog_.setValue(channel - lowest);
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog& dialog_;
};

}  // namespace

// Both references are kept for the panel's life, and the destructor still uses ctx_.
// CustomizeWindowHint drops the default frame buttons, so only the title and the close button
// named here remain.
TForm2::TForm2(Context& ctx, TForm1& video)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      ctx_(ctx),
      video_(video) {
    setWindowTitle(QString::fromStdString(ctx.state.PanelCaption));
    move(482, 168);
    setFixedSize(127, 234);
    // The panel itself has to hold the focus for keyPressEvent() to get the arrows. The tab bar,
    // buttons and sliders are set to NoFocus, so a click on them does not take it away.
    setFocusPolicy(Qt::ClickFocus);

    PageControl1 = new PageControl(this);
    PageControl1->setGeometry(0, 0, 127, 129);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, "TV");
    PageControl1->addTab(TabSheet2, "Radio");
    PageControl1->addTab(TabSheet3, "Play");
    buildTvPage(TabSheet1);
    buildRadioPage(TabSheet2);
    buildPlayPage(TabSheet3);
    // Connected only after the pages are in: adding the first one emits currentChanged, and
    // pageChanged() uses menus that are built further down.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { pageChanged(); });

    Bevel1 = new QFrame(this);
    Bevel1->setGeometry(1, 132, 125, 101);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    buildSliders();

    CheckBox1 = new QCheckBox("DeskTop", this);
    CheckBox1->setGeometry(4, 210, 67, 17);
    // Editable, so its text may differ from the chosen item; comboBox1ItemIndex() deals with that.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(68, 208, 55, 21);
    ComboBox1->setEditable(true);
    ComboBox1->setEditText("ComboBox1");
    // The style's arrow leaves too little of the 55 pixels for "Мон 1"; a narrower one fits it.
    auto* chooserStyle = new ComboArrowStyle(6);
    chooserStyle->setParent(ComboBox1);  // the widget does not own a style it is given
    ComboBox1->setStyle(chooserStyle);

    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction("FilterProperty"), &QAction::triggered, this,
            [this] { handle([this] { FilterProperty1Click(ctx_); }); });
    connect(PopupMenu1->addAction(QCoreApplication::translate("efir", "Автонастройка")),
            &QAction::triggered, this, [this] { handle([this] { N1Click(ctx_); }); });
    // Each of these three appends to PopupMenu1, so the order of the calls is the order in the
    // menu.
    buildSettingsMenu();
    buildOwnItems();
    buildLanguageMenu();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // The callback holds `this` and stays in the mixer until the destructor takes it out. The mark
    // is read again after the handler, as the change may have been to the mute.
    ctx_.Mix1.setOnControlChange([this] {
        handle([this] { Mix1ControlChange(ctx_); });
        showMute();
    });
    showMute();

    // The panel sees every wheel notch over it first, as a form-level handler does; the same
    // filter takes the clicks on the progress bar and on the page bodies.
    installEventFilter(this);
    // Goes down the whole tree, but only over widgets that exist now: one made later needs the
    // filter installed on its own if the wheel over it should tune.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    // Made after the filter: the wheel over the keys window is not the radio's.
    keys_ = new KeysWindow(this);
    connect(addKey(new QAction(this), Qt::Key_F1), &QAction::triggered, keys_, &KeysWindow::toggle);
}

// Takes back the callbacks that hold `this`, so that a mixer change, a sound change or RDS news
// does not call into a deleted panel. The Context and the TvSound, if one was set, must therefore
// still exist here.
TForm2::~TForm2() {
    ctx_.Mix1.setOnControlChange({});
    if (tvSound_) tvSound_->setOnChanged({});
    if (RadioReceiver* radio = ctx_.driver.radioReceiver()) radio->setRdsListener({});
}

// efir's own items go after the card's two, so those keep their places.
void TForm2::buildSettingsMenu() {
    PopupMenu1->addSeparator();
    QMenu* deinterlace = PopupMenu1->addMenu(QCoreApplication::translate("efir", "Деинтерлейс"));
    // An action group is exclusive by default: checking one of the three unchecks the others.
    auto* modes = new QActionGroup(deinterlace);
    // The third argument tells translators which "Нет" this is, so it can be translated apart from
    // the same word elsewhere.
    noDeinterlace_ = modes->addAction(QCoreApplication::translate("efir", "Нет", "deinterlace"));
    lineDoubling_ = modes->addAction(QCoreApplication::translate("efir", "Удвоение строк"));
    fieldBlend_ = modes->addAction(QCoreApplication::translate("efir", "Смешивание полей"));
    for (QAction* mode : modes->actions()) {
        mode->setCheckable(true);
        deinterlace->addAction(mode);
    }
    keepAspectRatio_ =
        PopupMenu1->addAction(QCoreApplication::translate("efir", "Сохранять пропорции"));
    keepAspectRatio_->setCheckable(true);
    // triggered comes from the user only, not from showSettings.
    auto changed = [this] {
        // Hands over a complete snapshot of the settings, not just the one that changed. Until
        // setOnSettingsChanged() has been called a click only moves the mark.
        if (settingsChanged_) settingsChanged_(settings());
    };
    connect(modes, &QActionGroup::triggered, this, changed);
    connect(keepAspectRatio_, &QAction::triggered, this, changed);
}

// By the time triggered arrives Qt has already flipped a checkable item. Mute, recording and sound
// have their true state elsewhere, so their slots set the mark again from it; for the channel
// display and the recording format the mark itself is the setting, and the slot only reports it.
void TForm2::buildOwnItems() {
    mute_ =
        addKey(PopupMenu1->addAction(QCoreApplication::translate("efir", "Без звука")), Qt::Key_F9);
    mute_->setCheckable(true);
    // The check mark shows the server's mute, whoever set it; a refused write puts it back.
    connect(mute_, &QAction::triggered, this, [this](bool muted) {
        ctx_.Mix1.setMute(muted);
        showMute();
    });
    showChannel_ = PopupMenu1->addAction(QCoreApplication::translate("efir", "Показывать канал"));
    showChannel_->setCheckable(true);
    connect(showChannel_, &QAction::triggered, this, [this] {
        if (settingsChanged_) settingsChanged_(settings());
    });
    screenshot_ =
        addKey(PopupMenu1->addAction(QCoreApplication::translate("efir", "Снимок")), Qt::Key_F12);
    connect(screenshot_, &QAction::triggered, this, [this] { video_.takeScreenshot(); });

    record_ = addKey(PopupMenu1->addAction(QCoreApplication::translate("efir", "Запись")),
                     QKeySequence(Qt::CTRL | Qt::Key_R));
    record_->setCheckable(true);
    connect(record_, &QAction::triggered, this, [this] {
        if (recording_) handle([this] { recording_->toggle(); });
        // The mark says what runs, also when the start failed.
        showRecordItem();
    });
    QMenu* formats = PopupMenu1->addMenu(QCoreApplication::translate("efir", "Формат записи"));
    auto* formatGroup = new QActionGroup(formats);
    archive_ = formatGroup->addAction(QCoreApplication::translate("efir", "Архив"));
    compact_ = formatGroup->addAction(QCoreApplication::translate("efir", "Компактный"));
    for (QAction* format : formatGroup->actions()) {
        format->setCheckable(true);
        formats->addAction(format);
    }
    connect(formatGroup, &QActionGroup::triggered, this, [this] {
        if (settingsChanged_) settingsChanged_(settings());
    });
    stations_ = new StationsMenu(
        ctx_, PopupMenu1, this,
        [this] {
            // The label's text counts as a name only while it belongs to the tuned frequency.
            // Between a change of frequency and the first RDS news of the new one the answer is
            // empty, not the last station's name.
            return stationFrequency_ == ctx_.state.CurrentFrequency
                       ? stationName_->text().toStdString()
                       : std::string();
        },
        [this] {
            if (settingsChanged_) settingsChanged_(settings());
        });
    stations_->setParent(this);
    // Later pageChanged() shows it on the radio page and hides it on the others.
    stations_->menuAction()->setVisible(false);  // the panel opens on the TV page

    sound_ = PopupMenu1->addMenu(QCoreApplication::translate("efir", "Звук"));
    auto* soundGroup = new QActionGroup(sound_);
    // Item i stands for kTvSoundModes[i], here and in showSound(), so the names must keep that
    // array's order, and there must be one for each place in soundItems_.
    const char* soundNames[] = {
        QT_TRANSLATE_NOOP("efir", "Моно"), QT_TRANSLATE_NOOP("efir", "Стерео"),
        QT_TRANSLATE_NOOP("efir", "Язык 1"), QT_TRANSLATE_NOOP("efir", "Язык 2"),
        QT_TRANSLATE_NOOP("efir", "Язык 1 + 2")};
    for (std::size_t i = 0; i < soundItems_.size(); ++i) {
        soundItems_[i] = soundGroup->addAction(QCoreApplication::translate("efir", soundNames[i]));
        soundItems_[i]->setCheckable(true);
        sound_->addAction(soundItems_[i]);
    }
    connect(soundGroup, &QActionGroup::triggered, this, [this](QAction* item) {
        const auto at = std::find(soundItems_.begin(), soundItems_.end(), item);
        // The item's place gives the mode: the third item is at index 2 and chooses
        // kTvSoundModes[2].
        if (tvSound_) handle([&] { tvSound_->choose(kTvSoundModes[at - soundItems_.begin()]); });
        // The mark says what the tuner has, also when it refused.
        showSound();
        if (settingsChanged_) settingsChanged_(settings());
    });
    // Made but not started: the callback in setTvSound() starts it when the sound reports that it
    // is polling, and stops it otherwise.
    soundReads_ = new QTimer(this);
    soundReads_->setInterval(TvSound::kPollInterval);
    connect(soundReads_, &QTimer::timeout, this, [this] {
        if (tvSound_) handle([this] { tvSound_->poll(); });
    });
    // What the received sound carries may have changed since the menu was last open, so the items
    // are set again just before it shows.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { showSound(); });
    // No TvSound is set yet, so this leaves the submenu greyed with no item marked.
    showSound();

    // This action is in no menu; it exists only to carry the key.
    connect(addKey(new QAction(this), Qt::Key_F11), &QAction::triggered, this,
            [this] { video_.toggleFullScreen(); });
}

// The menu's title and items are each in both languages or in their own, so a user finds them
// whichever language the texts are in. The translation is loaded once at start: the windows'
// texts are set as they are built, and rebuilding them all while the program runs would be far
// more code than a language chosen once needs; so a choice takes effect at the next start, as the
// items' hint and the standard error output say.
void TForm2::buildLanguageMenu() {
    QMenu* languages = PopupMenu1->addMenu("Язык / Language");
    languages->setToolTipsVisible(true);
    auto* group = new QActionGroup(languages);
    russian_ = group->addAction("Русский");
    english_ = group->addAction("English");
    for (QAction* language : group->actions()) {
        language->setCheckable(true);
        language->setToolTip(
            "Язык сменится при следующем запуске / The language changes at the next start");
        languages->addAction(language);
    }
    // Nothing is retranslated here: the choice only goes out with the settings.
    connect(group, &QActionGroup::triggered, this, [this](QAction* language) {
        std::fprintf(stderr, "efir: the texts will be in %s from the next start\n",
                     language == english_ ? "English" : "Russian");
        if (settingsChanged_) settingsChanged_(settings());
    });
}

// Null is allowed and leaves the item greyed and unchecked.
void TForm2::setRecording(RecordingSession* session) {
    recording_ = session;
    showRecordItem();
}

void TForm2::showRecordItem() {
    // A running recording keeps the item enabled even if mayRecord() would refuse a new one, so
    // that it can always be stopped from here.
    const bool recording = recording_ && recording_->recording();
    record_->setEnabled(recording || (recording_ && recording_->mayRecord()));
    record_->setChecked(recording);
}

// Expects a real object, as it is used at once. To have saved sound choices reach it, call this
// before showSettings(), which skips them while no TvSound is set.
void TForm2::setTvSound(TvSound* sound) {
    tvSound_ = sound;
    tvSound_->setOnChanged([this] {
        // start() on a running timer begins its interval again, so the next poll comes a full
        // interval after the latest change.
        if (tvSound_->polling())
            soundReads_->start();
        else
            soundReads_->stop();
        showSound();
        video_.refreshAnnouncement();
    });
    showSound();
}

// Sets the whole submenu from the current page and the TvSound. It can be called at any time once
// the menus are built, and calls no slot of the items, since setChecked() does not emit triggered.
void TForm2::showSound() {
    // The page index is compared with the tune mode directly, so the order of the tabs must match
    // those numbers.
    sound_->menuAction()->setVisible(PageControl1->currentIndex() == TuneModeTV);
    const bool supported = tvSound_ && tvSound_->supported();
    sound_->menuAction()->setEnabled(supported);
    for (std::size_t i = 0; i < soundItems_.size(); ++i) {
        const TvSoundMode mode = kTvSoundModes[i];
        // `supported` is false for a null tvSound_ too, so the tests after it never use a null
        // pointer. A mode the tuner supports but the present broadcast does not carry is greyed,
        // yet may stay marked as the mode in force.
        soundItems_[i]->setEnabled(supported && carries(tvSound_->received(), mode));
        soundItems_[i]->setChecked(supported && tvSound_->mode() == mode);
    }
}

// Parts of the line are told apart by two spaces: "a  b c" becomes two lines, "a" and "b c". An
// empty line clears the label.
void TForm2::showRecording(bool recording, const std::string& line) {
    record_->setChecked(recording);
    // The tab is narrow: the time, the size and the drops each on a line of their own.
    recordingLabel_->setText(QString::fromStdString(line).replace("  ", "\n"));
}

// Gives the action a key that works whichever of the program's windows is active, and returns the
// same action so that a call can stand inside connect().
QAction* TForm2::addKey(QAction* action, const QKeySequence& key) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
    // A popup menu's own actions take no keys while it is closed; the panel's do.
    addAction(action);
    return action;
}

// If the mute cannot be read, the item is greyed and unchecked, whatever `muted` holds. Setting
// the mark does not emit triggered, so this never writes to the mixer.
void TForm2::showMute() {
    bool muted = false;
    const bool read = ctx_.Mix1.readMute(muted);
    mute_->setEnabled(read);
    mute_->setChecked(read && muted);
}

// The counterpart of settings(). A field kept in the menu needs a line in both: left out of
// either, it would go back to its default value in the next snapshot.
void TForm2::showSettings(const Settings& settings) {
    noDeinterlace_->setChecked(settings.deinterlace == Deinterlace::None);
    lineDoubling_->setChecked(settings.deinterlace == Deinterlace::LineDoubling);
    fieldBlend_->setChecked(settings.deinterlace == Deinterlace::FieldBlend);
    keepAspectRatio_->setChecked(settings.keepAspectRatio);
    showChannel_->setChecked(settings.showChannel);
    archive_->setChecked(settings.recordFormat == RecordFormat::Archive);
    compact_->setChecked(settings.recordFormat == RecordFormat::Compact);
    if (tvSound_) tvSound_->setChoices(settings.tvSound);
    stations_->setStations(settings.radioStations);
    russian_->setChecked(settings.language == Language::Russian);
    english_->setChecked(settings.language == Language::English);
}

// Starts from the defaults and reads the marks. With no mark in a group the last choice of its
// expression holds: no deinterlacing, the compact format, Russian. Without a TvSound the sound
// choices stay at their defaults.
Settings TForm2::settings() const {
    Settings settings;
    settings.deinterlace = lineDoubling_->isChecked() ? Deinterlace::LineDoubling
                           : fieldBlend_->isChecked() ? Deinterlace::FieldBlend
                                                      : Deinterlace::None;
    settings.keepAspectRatio = keepAspectRatio_->isChecked();
    settings.showChannel = showChannel_->isChecked();
    settings.recordFormat = archive_->isChecked() ? RecordFormat::Archive : RecordFormat::Compact;
    if (tvSound_) settings.tvSound = tvSound_->choices();
    settings.radioStations = stations_->stations();
    settings.language = english_->isChecked() ? Language::English : Language::Russian;
    return settings;
}

void TForm2::setOnSettingsChanged(std::function<void(const Settings&)> changed) {
    settingsChanged_ = std::move(changed);
}

void TForm2::buildTvPage(QWidget* page) {
    for (int i = 0; i < 14; ++i) {
        auto* button = new QToolButton(page);
        // setChannelButtonCaption() finds the button by this name, so the two must agree.
        button->setObjectName(QString("SpeedButton%1").arg(i + 1));
        button->setGeometry(kChannelButtonPlaces[i].x(), kChannelButtonPlaces[i].y(), 20,
                            i == 0 ? 21 : 20);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, button] {
            // The handler gets the caption the button has at the moment of the click, not its
            // number. The announcement comes after it, so that it tells the channel just chosen.
            handle([&] { SpeedButton1Click(ctx_, button->text().toStdString()); });
            video_.announceChannel();
        });
        SpeedButtons[i] = button;
    }
    ComboBox2 = new QComboBox(page);
    ComboBox2->setGeometry(6, 80, 73, 21);
    for (const char* text : kFrameSizeTexts) ComboBox2->addItem(text);
    // Adding the first item selected it. With -1 comboBox2ItemIndex() says that nothing has been
    // chosen yet, and the placeholder below can show.
    ComboBox2->setCurrentIndex(-1);
    // "704x576" shows with no item chosen, drawn like ordinary text.
    ComboBox2->setPlaceholderText("704x576");
    QPalette palette = ComboBox2->palette();
    palette.setColor(QPalette::PlaceholderText, palette.color(QPalette::ButtonText));
    ComboBox2->setPalette(palette);
    // activated comes from the user only, and also when the same size is picked again.
    connect(ComboBox2, &QComboBox::activated, this,
            [this] { handle([this] { ComboBox2Change(ctx_); }); });
}

void TForm2::buildRadioPage(QWidget* page) {
    LEDLabel1 = new LedLabel(page);
    LEDLabel1->setGeometry(4, 4, 115, 30);
    // In the page's free space under the display: the station's name and RadioText, then the
    // recording's lines.
    QFont small = page->font();
    small.setPointSize(7);
    stationName_ = new QLabel(page);
    stationName_->setGeometry(4, 36, 115, 13);
    QFont bold = small;
    bold.setBold(true);
    stationName_->setFont(bold);
    radioText_ = new ScrollingText(page);
    radioText_->setGeometry(4, 49, 115, 13);
    radioText_->setFont(small);
    // Set after both labels exist, since showStation() writes to them. A driver without a radio
    // gives null and the labels stay empty.
    if (RadioReceiver* radio = ctx_.driver.radioReceiver())
        radio->setRdsListener([this](const StationText& station) { showStation(station); });
    recordingLabel_ = new QLabel(page);
    // Ends at 62 + 42 = 104; the page has at most 129 less 19 for the tabs, 110 pixels, so there
    // is hardly room for a further line.
    recordingLabel_->setGeometry(4, 62, 115, 42);
    recordingLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    recordingLabel_->setStyleSheet("color: #e00000; font-weight: bold;");
}

void TForm2::buildPlayPage(QWidget* page) {
    const Glyph glyphs[4] = {Glyph::OpenFolder, Glyph::Play, Glyph::Stop, Glyph::Pause};
    // The same index in both arrays is one button: the folder glyph goes with
    // RzRapidFireButton1Click, the play glyph with the second, and so on.
    void (*const handlers[4])(Context&) = {RzRapidFireButton1Click, RzRapidFireButton2Click,
                                           RzRapidFireButton3Click, RzRapidFireButton4Click};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(page);
        button->setObjectName(QString("RzRapidFireButton%1").arg(i + 1));
        // Left edges at 8, 36, 64 and 92: five pixels between buttons, and the last ends at 115 of
        // the panel's 127.
        button->setGeometry(8 + 28 * i, 4, 23, 22);
        button->setIcon(glyphIcon(glyphs[i]));
        button->setIconSize(QSize(16, 16));
        // Held down, the button fires again after 400 ms and then every 100 ms.
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(400);
        button->setAutoRepeatInterval(100);
        button->setFocusPolicy(Qt::NoFocus);
        // Each repeat emits clicked again, so these handlers run repeatedly while the button is
        // held: at 650 ms that is three calls, at 400, 500 and 600, and one more on release. The
        // handler is copied into the lambda because the array is local.
        connect(button, &QToolButton::clicked, this,
                [this, handler = handlers[i]] { handle([&] { handler(ctx_); }); });
        RzRapidFireButtons[i] = button;
    }
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(4, 32, 113, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // Stands still until setTimer1Enabled(true), then ticks twice a second.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { handle([this] { Timer1Timer(ctx_); }); });
}

void TForm2::buildSliders() {
    for (const SliderPlace& place : kSliderPlaces) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString("TrackBar%1").arg(place.trackBar));
        slider->setGeometry(3, place.top, 120, 12);
        slider->setToolTip(QCoreApplication::translate("efir", place.hint));
        slider->setFocusPolicy(Qt::NoFocus);
        // Copied, as the callback below outlives the loop and its `place`.
        const int n = place.trackBar;
        // Slider 6 is the volume and has its own handler. The other five share one and take their
        // ranges from kPictureSliderRanges, whose entry n - 1 belongs to slider n.
        if (n == 6) {
            slider->setRange(0, 10);
        } else {
            slider->setRange(kPictureSliderRanges[n - 1].minimum,
                             kPictureSliderRanges[n - 1].maximum);
            // Gamma starts at 1, the rest at 0. The adapter with the callback is made only
            // afterwards, so these first values run no handler.
            slider->setValue(n == 3 ? 1 : 0);
        }
        TrackBars[n - 1] = slider;
        sliderAdapters_[n - 1] = std::make_unique<QtSlider>(*slider, [this, n] {
            handle([this, n] {
                if (n == 6)
                    TrackBar6Change(ctx_);
                else
                    TrackBarChange(ctx_, n);
            });
        });
    }
}

// Runs when the user or Ctrl+Tab turns the page, but not for setActivePageIndex(), which blocks
// the signal. The panel's own items are brought up to date first, then the mode itself is
// switched.
void TForm2::pageChanged() {
    // On the radio page the panel itself takes the keys, so the arrows tune.
    if (PageControl1->currentIndex() == TuneModeRadio) setFocus();
    showSound();
    // The tuner chip serves the radio on the Radio page alone.
    stations_->stopSeek();
    stations_->menuAction()->setVisible(PageControl1->currentIndex() == TuneModeRadio);
    // Before the mode switch is attached, turning a page changes only what the panel shows.
    if (!modeSwitchAttached_) return;
    handle([this] { PageControl1Change(ctx_); });
    // Asked again after the switch, when mayRecord() can answer for the new mode; the channel is
    // announced after it for the same reason.
    showRecordItem();
    if (PageControl1->currentIndex() == TuneModeTV) video_.announceChannel();
}

void TForm2::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

std::string TForm2::caption() const {
    return windowTitle().toStdString();
}

int TForm2::activePageIndex() const {
    return PageControl1->currentIndex();
}

// Turns the page without a mode change: with the signal blocked pageChanged() does not run, so
// PageControl1Change() is not called back. The page itself still turns, as the tab bar inside is
// not blocked, and the sound menu is updated by hand.
void TForm2::setActivePageIndex(int index) {
    const QSignalBlocker block(PageControl1);
    PageControl1->setCurrentIndex(index);
    showSound();
}

// `number` runs from 1 to 14, as in the buttons' names. The caption is also what a click passes on
// as the channel.
void TForm2::setChannelButtonCaption(int number, const std::string& caption) {
    findChild<QToolButton*>(QString("SpeedButton%1").arg(number))
        ->setText(QString::fromStdString(caption));
}

int TForm2::comboBox2ItemIndex() const {
    return ComboBox2->currentIndex();
}
bool TForm2::checkBox1Checked() const {
    return CheckBox1->isChecked();
}
void TForm2::setCheckBox1Checked(bool checked) {
    CheckBox1->setChecked(checked);
}
bool TForm2::checkBox1Enabled() const {
    return CheckBox1->isEnabled();
}
void TForm2::setCheckBox1Enabled(bool enabled) {
    // After disableDesktop() a request to enable has no effect, so callers need not know whether
    // the desktop display exists.
    CheckBox1->setEnabled(enabled && desktopAvailable_);
}

void TForm2::disableDesktop() {
    desktopAvailable_ = false;
    CheckBox1->setChecked(false);
    CheckBox1->setEnabled(false);
    CheckBox1->setToolTip(
        QCoreApplication::translate("efir", "Рабочий стол недоступен в Wayland без XWayland"));
}

void TForm2::addMonitorItem(int number) {
    ComboBox1->addItem(QCoreApplication::translate("efir", "Мон %1").arg(number));
}

// Typing into an editable combo box leaves its current index alone: with "Мон 1" chosen and the
// text changed to "Мон 12" the index is still 0, and the comparison makes the answer -1.
int TForm2::comboBox1ItemIndex() const {
    // Text typed over the chooser names no item.
    if (ComboBox1->currentIndex() >= 0 &&
        ComboBox1->currentText() != ComboBox1->itemText(ComboBox1->currentIndex()))
        return -1;
    return ComboBox1->currentIndex();
}

void TForm2::setComboBox1ItemIndex(int index) {
    ComboBox1->setCurrentIndex(index);
}

bool TForm2::timer1Enabled() const {
    return Timer1->isActive();
}

void TForm2::setTimer1Enabled(bool enabled) {
    if (enabled)
        Timer1->start();
    else
        Timer1->stop();
}

int32_t TForm2::progressPosition() const {
    return ProgressBar1->value();
}

void TForm2::setProgressPosition(int32_t position) {
    // QProgressBar ignores a value outside its range and would keep the old position; clamped, 130
    // on a bar up to 100 shows as 100.
    ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
    // QProgressBar leaves out the repaint of a step narrower than its style's chunk; this bar
    // is smooth, so every step is drawn.
    ProgressBar1->update();
}

// Call this before setting a position past the old maximum, which would otherwise be cut to it.
// With the minimum at 0, a maximum of 0 turns the bar into Qt's busy display.
void TForm2::setProgressMaximum(int32_t maximum) {
    ProgressBar1->setMaximum(maximum);
}
int32_t TForm2::progressWidth() const {
    return ProgressBar1->width();
}

// Compares texts, since the caption comes without its frequency. A stationFrequency_ of 0 means
// that no station's news is shown, so there is nothing to clear.
void TForm2::setLedCaption(const std::string& caption) {
    LEDLabel1->setCaption(QString::fromStdString(caption));
    // Another frequency: what RDS said of the last one goes, name and text together.
    if (stationFrequency_ != 0 && caption != frequencyText(stationFrequency_)) showStation({0, {}});
}

// Frequency 0 always passes and, with empty texts, clears both labels; setLedCaption() uses it so.
void TForm2::showStation(const StationText& station) {
    // Late news of a frequency the radio has left.
    if (station.frequency != 0 && station.frequency != ctx_.state.CurrentFrequency) return;
    // Kept together with the texts: setLedCaption() and the stations menu tell by it whose name
    // the label holds.
    stationFrequency_ = station.frequency;
    stationName_->setText(QString::fromStdString(station.text.name));
    radioText_->setText(QString::fromStdString(station.text.radioText));
}
std::string TForm2::ledCaption() const {
    return LEDLabel1->caption().toStdString();
}
int32_t TForm2::ledWidth() const {
    return LEDLabel1->width();
}
int32_t TForm2::ledHeight() const {
    return LEDLabel1->height();
}

// Turns a screen position, as the wheel handlers get it, into one counted from the display's top
// left corner. Outside the display the result is negative or reaches ledWidth() or ledHeight():
// with the corner at (500, 200), the point (510, 195) gives (10, -5).
void TForm2::ledClientFromScreen(int32_t screenX, int32_t screenY, int32_t& x, int32_t& y) const {
    const QPoint p = LEDLabel1->mapFromGlobal(QPoint(screenX, screenY));
    x = p.x();
    y = p.y();
}

// Blocks in exec() until the sheet is closed. The sheet is local and owns the widgets put into it,
// so they go with it on return.
void TForm2::showPropertySheet(const std::string& caption, const std::vector<PropertyPage>& pages) {
    QDialog sheet(this);
    sheet.setWindowTitle(QString::fromStdString(caption));
    sheet.move(0, 0);
    sheet.setMinimumWidth(440);
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    for (const PropertyPage& page : pages) {
        auto* body = new QWidget;
        auto* rows = new QFormLayout(body);
        for (const auto& [label, value] : page.rows)
            rows->addRow(QString::fromStdString(label) + ":",
                         new QLabel(QString::fromStdString(value)));
        tabs->addTab(body, QString::fromStdString(page.title));
    }
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &sheet);
    // A Close button has the reject role, so its click arrives as rejected; there is no accepted
    // to connect.
    connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet.exec();
}

// The scan runs inside this call, and the dialog goes when it returns, so `body` must not keep the
// reference it is given. The dialog is declared before the adapter that refers to it.
void TForm2::runScan(const std::function<void(ScanProgress&)>& body) {
    QProgressDialog dialog(this);
    showProgressBox(dialog, QT_TRANSLATE_NOOP("efir", "Автонастройка"), 1);
    QtScanProgress progress(dialog);
    body(progress);
}

void TForm2::closeEvent(QCloseEvent* event) {
    // Without a handler the request is refused, unlike in the video window, which then closes.
    event->setAccepted(onClose_ && onClose_());
}

// Ctrl+Tab is used up here. Other keys are left ignored after handling, so that Qt can pass them
// on.
void TForm2::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab page through the mode pages, wrapping around.
    if (event->modifiers() & Qt::ControlModifier &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the key and not the Shift
        // modifier gives the direction.
        const int step = event->key() == Qt::Key_Backtab ? -1 : 1;
        const int count = PageControl1->count();
        // Adding `count` keeps the sum from going negative: back from page 0 of 3 is (0 - 1 + 3) %
        // 3 = 2. The change emits currentChanged, so the mode follows as with a click on the tab.
        PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
        return;
    }
    // Esc leaves full screen from the panel as from the video windows (not the desktop display).
    if (event->key() == Qt::Key_Escape) {
        // The call is a toggle, so without the test Esc would also switch into full screen.
        if (video_.fullScreenActive()) video_.toggleFullScreen();
        event->ignore();
        return;
    }
    // Only the four arrows keep a code of their own; the handler is still called for other keys,
    // with 0.
    handle([&] {
        if (event->key() == Qt::Key_Left)
            FormKeyDown(ctx_, VK_LEFT);
        else if (event->key() == Qt::Key_Up)
            FormKeyDown(ctx_, VK_UP);
        else if (event->key() == Qt::Key_Right)
            FormKeyDown(ctx_, VK_RIGHT);
        else if (event->key() == Qt::Key_Down)
            FormKeyDown(ctx_, VK_DOWN);
        else
            FormKeyDown(ctx_, 0);
    });
    event->ignore();  // the key goes on to normal processing
}

// Sees events before the widgets they are meant for. Wheel events end here, so a slider or combo
// box under the pointer does not move, and one turn is not counted again on its way up through the
// parents.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint at = wheel->globalPosition().toPoint();
        // A notch is 120 eighths of a degree; high-resolution wheels and touchpads send parts
        // of one, which add up. A turn the other way starts afresh.
        const int delta = wheel->angleDelta().y();
        if ((delta > 0 && wheelSum_ < 0) || (delta < 0 && wheelSum_ > 0)) wheelSum_ = 0;
        wheelSum_ += delta;
        // With a notch of 120, three parts of 50 add up to 150: one call, and 30 stays for the
        // next event. A fast turn of 240 in one event makes two calls.
        for (; wheelSum_ >= kWheelNotch; wheelSum_ -= kWheelNotch)
            handle([&] { FormMouseWheelUp(ctx_, at.x(), at.y()); });
        for (; wheelSum_ <= -kWheelNotch; wheelSum_ += kWheelNotch)
            handle([&] { FormMouseWheelDown(ctx_, at.x(), at.y()); });
        return true;  // always handled
    }
    // Presses are only observed: the event goes on to the widget afterwards.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ProgressBar1) {
            // Counted from the bar's own left edge, the same measure as progressWidth().
            const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
            handle([&] { ProgressBar1MouseDown(ctx_, x); });
        } else if (watched == TabSheet1 || watched == TabSheet3) {
            // A press on the bare body of the TV or Play page; one that a button takes does not
            // get here. The Radio page is left out.
            handle([this] { TabSheet1Click(ctx_); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace efir
