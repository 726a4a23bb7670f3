// One QApplication for the whole GUI test program, on the X server the test command provides.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
        app = new QApplication(argc, argv);
        // Tests close main windows without ending the application's event handling.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
    }

private:
    int argc = 1;
    char name[16] = "tests_gui";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
