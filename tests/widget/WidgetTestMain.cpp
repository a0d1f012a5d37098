// The widget tests' main: one QApplication for all of them, on the offscreen platform with two
// monitors side by side unless the environment names another platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryFile>

namespace {

// The first as the platform's own single monitor; the second shows which one a window chose.
const char* const kTwoMonitors = R"({"screens": [
    {"name": "1", "x": 0, "y": 0, "width": 800, "height": 800},
    {"name": "2", "x": 800, "y": 0, "width": 1024, "height": 768}]})";

}  // namespace

int main(int argc, char** argv) {
    QTemporaryFile monitors;  // read while QApplication starts the platform
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        if (!monitors.open() || monitors.write(kTwoMonitors) < 0 || !monitors.flush()) return 1;
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + monitors.fileName().toUtf8());
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
