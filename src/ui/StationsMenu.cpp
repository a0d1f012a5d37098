/*
 * Builds a submenu that seeks, scans, stores and removes radio stations and tunes the stored ones.
 * Work on the receiver runs inside handle, and flags set by its lambdas tell the code after it
 * whether that work finished. A seek is split into timer ticks, while the full scan stays in one
 * call and pumps events itself. Changes to the station list end in refresh, which rebuilds the
 * items; those made through the menu are also reported through changed_.
 */
#include "ui/StationsMenu.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressDialog>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "radio/RadioPanel.h"
#include "radio/StationScan.h"
#include "radio/TuneRadio.h"
#include "ui/ProgressBox.h"

namespace efir {

namespace {

// How long "Найти все станции" waits on a station for its RDS name.
constexpr int kNameWaitMs = 2000;

// The frequency's text without the display's leading blank: "88.30".
std::string stationText(int32_t frequency) {
    std::string text = frequencyText(frequency);
    return text.substr(text.find_first_not_of(' '));
}

}  // namespace

// ctx is kept by reference and must outlive this object. stationName is called unchecked, so it
// must hold a function; changed may be empty.
StationsMenu::StationsMenu(Context& ctx, QMenu* menu, QWidget* owner,
                           std::function<std::string()> stationName, std::function<void()> changed)
    : ctx_(ctx),
      owner_(owner),
      menu_(menu->addMenu(QCoreApplication::translate("efir", "Станции"))),
      stationName_(std::move(stationName)),
      changed_(std::move(changed)) {
    seekUp_ = menu_->addAction(QCoreApplication::translate("efir", "Поиск вверх"));
    seekDown_ = menu_->addAction(QCoreApplication::translate("efir", "Поиск вниз"));
    findAll_ = menu_->addAction(QCoreApplication::translate("efir", "Найти все станции"));
    store_ = menu_->addAction(QCoreApplication::translate("efir", "Запомнить станцию"));
    remove_ = menu_->addAction(QCoreApplication::translate("efir", "Удалить станцию"));
    menu_->addSeparator();
    connect(seekUp_, &QAction::triggered, this, [this] { startSeek(+1); });
    connect(seekDown_, &QAction::triggered, this, [this] { startSeek(-1); });
    connect(findAll_, &QAction::triggered, this, [this] { findAll(); });
    connect(store_, &QAction::triggered, this, [this] { storeTuned(); });
    connect(remove_, &QAction::triggered, this, [this] { removeTuned(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] { refresh(); });
    // Also when the whole popup opens, so the items are right for whoever looks first.
    connect(menu, &QMenu::aboutToShow, this, [this] { refresh(); });
    connect(&seekTimer_, &QTimer::timeout, this, [this] { seekTick(); });
    refresh();
}

StationsMenu::~StationsMenu() = default;

QAction* StationsMenu::menuAction() const {
    return menu_->menuAction();
}

// Does not call changed_. The list must come in ascending frequency, because storeTuned finds its
// place by binary search.
void StationsMenu::setStations(std::vector<StoredStation> stations) {
    stations_ = std::move(stations);
    refresh();
}

void StationsMenu::refresh() {
    RadioReceiver* radio = receiver();
    // Without a receiver that reports a signal, seeking and scanning are greyed out. Storing stays
    // enabled, and storeTuned itself turns down a frequency outside the band.
    const bool signal = radio && radio->signal().has_value();
    seekUp_->setEnabled(signal);
    seekDown_->setEnabled(signal);
    findAll_->setEnabled(signal);
    const int32_t tuned = ctx_.state.CurrentFrequency;
    remove_->setEnabled(std::any_of(stations_.begin(), stations_.end(),
                                    [tuned](const auto& s) { return s.frequency == tuned; }));
    for (QAction* item : stationItems_) {
        menu_->removeAction(item);
        // Deleted later, not here: refresh also runs from an item's own triggered signal, and that
        // item must survive until its handler returns.
        item->deleteLater();
    }
    stationItems_.clear();
    for (const StoredStation& station : stations_) {
        QAction* item = menu_->addAction(QString::fromStdString(station.name));
        item->setCheckable(true);
        item->setChecked(station.frequency == tuned);
        // The handler captures the number, not the station, since stations_ may be changed or
        // replaced while the item exists.
        const int32_t frequency = station.frequency;
        // A click toggles a checkable item by itself, so choosing the tuned station again would
        // uncheck it; refresh sets the marks from the frequency.
        connect(item, &QAction::triggered, this, [this, frequency] {
            tune(frequency);
            refresh();
        });
        stationItems_.push_back(item);
    }
}

void StationsMenu::tune(int32_t frequency) {
    // A seek left running would step away from the chosen station at its next tick.
    stopSeek();
    handle([&] {
        TuneRadio(ctx_.state, ctx_.driver.deviceIo(), frequency);
        LabelPaint(ctx_);
    });
}

void StationsMenu::startSeek(int direction) {
    RadioReceiver* radio = receiver();
    if (!radio) return;
    stopSeek();
    handle([&] {
        seek_ = std::make_unique<RadioSeek>(ctx_.state, ctx_.driver.deviceIo(), *radio, direction);
        LabelPaint(ctx_);
    });
    // seek_ is still null if its construction failed, and the timer then stays off. The interval
    // gives the receiver its settling time before each step.
    if (seek_) seekTimer_.start(static_cast<int>(radio->settleTime().count()));
}

void StationsMenu::seekTick() {
    // Stays false when step throws, so a failed seek is stopped like a finished one.
    bool going = false;
    handle([&] {
        going = seek_ && seek_->step();
        LabelPaint(ctx_);
    });
    if (!going) stopSeek();
}

void StationsMenu::stopSeek() {
    seekTimer_.stop();
    seek_.reset();
}

void StationsMenu::findAll() {
    RadioReceiver* radio = receiver();
    if (!radio) return;
    stopSeek();
    QProgressDialog dialog(owner_);
    showProgressBox(dialog, QT_TRANSLATE_NOOP("efir", "Найти все станции"), 100);
    const auto settle = static_cast<unsigned long>(radio->settleTime().count());
    std::vector<StoredStation> found;
    bool done = false;
    handle([&] {
        StationScan scan(ctx_.state, ctx_.driver.deviceIo(), *radio);
        while (true) {
            // Lets a click on Cancel arrive and the window repaint, as this loop holds the GUI
            // thread.
            QApplication::processEvents();
            if (dialog.wasCanceled()) {
                scan.cancel();
                break;
            }
            // Waits before the step, so that it judges a receiver that has settled.
            if (settle) QThread::msleep(settle);
            const StationScan::Tick tick = scan.step();
            LabelPaint(ctx_);
            if (tick == StationScan::Tick::Over) {
                done = true;
                break;
            }
            dialog.setValue(scan.percent());
            if (tick != StationScan::Tick::Found) continue;
            // The station's name, if its RDS brings one in time.
            QElapsedTimer waited;
            waited.start();
            std::string name = stationName_();
            // Asks again after at least 10 ms each time, for about 2000 ms at most. A cancel ends
            // the wait early; the station is still added, but the outer loop then breaks and the
            // whole list is dropped.
            while (name.empty() && waited.elapsed() < kNameWaitMs && !dialog.wasCanceled()) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(10);
                name = stationName_();
            }
            found.push_back({scan.station(), name.empty() ? stationText(scan.station()) : name});
        }
        LabelPaint(ctx_);
    });
    if (!done) return;  // cancelled, or failed: the stations stay as they were
    // Replaces the old list outright, including stations stored by hand.
    stations_ = std::move(found);
    refresh();
    if (changed_) changed_();
}

void StationsMenu::storeTuned() {
    const int32_t tuned = ctx_.state.CurrentFrequency;
    if (tuned < kMinRadioFrequency || tuned > kMaxRadioFrequency) return;
    const std::string heard = stationName_();
    StoredStation station{tuned, heard.empty() ? stationText(tuned) : heard};
    // With 88.30 and 101.20 stored, 95.00 finds 101.20 and goes in before it, keeping the order;
    // 88.30 finds itself, and its entry is replaced instead of doubled.
    auto at = std::lower_bound(stations_.begin(), stations_.end(), tuned,
                               [](const auto& s, int32_t f) { return s.frequency < f; });
    if (at != stations_.end() && at->frequency == tuned)
        *at = std::move(station);
    else
        stations_.insert(at, std::move(station));
    refresh();
    if (changed_) changed_();
}

void StationsMenu::removeTuned() {
    const int32_t tuned = ctx_.state.CurrentFrequency;
    std::erase_if(stations_, [tuned](const auto& s) { return s.frequency == tuned; });
    refresh();
    if (changed_) changed_();
}

}  // namespace efir
