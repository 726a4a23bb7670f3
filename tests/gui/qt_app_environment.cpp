// One QApplication for the whole GUI test program, on the X server the test command provides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Settings, recent files and recovery copies of the windows made here stay out of the
        // user's own folders.
        home = std::make_unique<QTemporaryDir>();
        const QByteArray root = QFile::encodeName(home->path());
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        app = new QApplication(argc, argv);
        // Tests close main windows without ending the application's event handling.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        home.reset();
    }

private:
    int argc = 1;
    char name[16] = "tests_gui";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
    std::unique_ptr<QTemporaryDir> home;
};

[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
