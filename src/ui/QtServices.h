#pragma once
// The platform services a Qt desktop gives: the standard error report, the file-open dialog,
// sleeping, the monitor list, the message pump and what a close needs of the desktop.

#include <QWidget>

#include "app/CloseRequests.h"
#include "platform/ErrorReport.h"
#include "platform/FileDialog.h"
#include "platform/MessagePump.h"
#include "platform/Monitors.h"
#include "platform/Sleeper.h"

namespace efir {

class QtErrorReport : public ErrorReport {
  public:
    void show(const std::string& message) override;
};

// A message the program does not wait on: a box over the panel that the user closes when read.
class QtNoticeBox : public ErrorReport {
  public:
    void show(const std::string& message) override;
    void setOwner(QWidget* owner) { owner_ = owner; }

  private:
    QWidget* owner_ = nullptr;
};

// Errors said on the standard error output, where nobody may be there to read a box.
class ConsoleErrorReport : public ErrorReport {
  public:
    void show(const std::string& message) override;
};

class QtCloseHost : public CloseHost {
  public:
    void runSoon(std::function<void()> task) override;
    bool askCloseWithoutSaving() override;
    void leaveNestedLoops() override;
    void end(Ending ending) override;
    ErrorReport& console() override { return console_; }

  private:
    ConsoleErrorReport console_;
};

class QtFileDialog : public FileDialog {
  public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<std::string> execute() override;

  private:
    QWidget* owner_ = nullptr;
};

class QtSleeper : public Sleeper {
  public:
    void sleep(int milliseconds) override;
};

class QtMonitors : public Monitors {
  public:
    int count() const override;
};

class QtMessagePump : public MessagePump {
  public:
    void processMessages() override;
};

}  // namespace efir
