#pragma once
// "Станции" in the panel's popup menu, on the Radio page: seek up and down, "Найти все
// станции", storing and removing the station tuned, and the stored stations to tune. A seek
// runs on a timer, one step a tick, the frequency display following; "Найти все станции" runs
// inside its handler with a progress box whose Cancel keeps the stations as they were.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radio/RadioSeek.h"
#include "state/Context.h"
#include "storage/Settings.h"

class QAction;
class QMenu;
class QWidget;

namespace efir {

class StationsMenu : public QObject {
    Q_OBJECT
  public:
    // Adds the submenu to menu. stationName: the RDS name heard on the frequency tuned now
    // (empty: none); changed: the stored stations changed.
    StationsMenu(Context& ctx, QMenu* menu, QWidget* owner,
                 std::function<std::string()> stationName, std::function<void()> changed);
    ~StationsMenu() override;

    QAction* menuAction() const;
    QMenu* menu() const { return menu_; }
    void setStations(std::vector<StoredStation> stations);
    const std::vector<StoredStation>& stations() const { return stations_; }
    // A seek that runs stops where it is (leaving the Radio page).
    void stopSeek();
    bool seeking() const { return seek_ != nullptr; }

  private:
    template <typename Handler>
    void handle(Handler&& handler) {
        runHandler(ctx_.errors, std::forward<Handler>(handler));
    }
    // The items as they stand now: what can be done, the stations, the one tuned checked.
    void refresh();
    void startSeek(int direction);
    void seekTick();
    void findAll();
    void storeTuned();
    void removeTuned();
    void tune(int32_t frequency);
    RadioReceiver* receiver() const { return ctx_.driver.radioReceiver(); }

    Context& ctx_;
    QWidget* owner_;
    QMenu* menu_;
    QAction* seekUp_;
    QAction* seekDown_;
    QAction* findAll_;
    QAction* store_;
    QAction* remove_;
    std::vector<QAction*> stationItems_;
    std::function<std::string()> stationName_;
    std::function<void()> changed_;
    std::vector<StoredStation> stations_;  // in frequency order
    std::unique_ptr<RadioSeek> seek_;
    QTimer seekTimer_;
};

}  // namespace efir
