// The four views as the real window shows them, against a reviewed picture: their names, the
// flat model, the selected triangles tinted, the markers of a selected point and of the one
// under the cursor. Set VEXMORA_UPDATE_SCREENSHOTS=1 to write a new picture for review instead.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdlib>

#include "edit/navigation.h"
#include "gui_helpers.h"

namespace {

const QString kReference = QStringLiteral(VX_TEST_DATA "/screenshot_four_views.png");

// An open box (no lid), its bottom-right view turned so that three sides show.
std::string WriteBox(const QString& dir, CKestruneWindow& engine) {
    CKestruneModel m;
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& p : c) m.Point_Add(Vec3(p[0], p[1], p[2]), false);
    const int faces[10][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6},
                              {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& f : faces) m.Triangle_Add(f[0], f[1], f[2]);
    const std::string path = QDir(dir).filePath(QStringLiteral("box.dat")).toStdString();
    EXPECT_TRUE(m.File_Save(path, engine));
    return path;
}

// Share of pixels whose colour differs by more than `tolerance` in some channel.
double DifferingShare(const QImage& a, const QImage& b, int tolerance) {
    size_t differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

}  // namespace

TEST(ScreenshotViews, FourViewsWithNamesAndTintedSelection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Frame f(false);
    // A fixed size, whatever the screen: the picture is compared pixel by pixel.
    f.window.setGeometry(0, 0, 900, 700);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.window.Canvas()->Initialised(); }, 10000));
    // The pointer away from the window: the hover below is the only one.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());

    ASSERT_TRUE(f.window.OpenFile(WriteBox(dir.path(), f.engine)));
    EditorState& s = f.state;
    s.displayRotation = Vec3(-60.0f, 30.0f, 0.0f);
    FrameAll(s);  // as Home after the turn, so the turned box fits its view too
    s.viewports[BottomRight].showTriangles = 1;
    s.triangleState[0] = Selected;  // the bottom
    s.triangleState[1] = Selected;
    s.triangleState[2] = Selected;  // half of the side at y = -1
    s.pointState[1] = Selected;
    // The bottom-right view's cursor on point 4 as the turned copy shows it.
    CKestruneModel turned;
    turned.Copy_From(s.workingModel);
    turned.Rotate_Z(s.displayRotation.y);
    turned.Rotate_X(s.displayRotation.x);
    s.viewports[BottomRight].cursorModel = turned.points[4].position;
    s.repaintTicks = 50;
    ASSERT_TRUE(f.WaitTicks(5));
    ASSERT_EQ(s.pointState[4], Highlighted) << "the hover did not take";
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.window.ViewName(i)->isVisible());

    QWidget* canvas = f.window.Canvas();
    const QPoint origin = canvas->mapTo(&f.window, QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(f.window.winId(), origin.x(), origin.y(),
                                         canvas->width(), canvas->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());

    if (qEnvironmentVariableIsSet("VEXMORA_UPDATE_SCREENSHOTS")) {
        QDir().mkpath(QFileInfo(kReference).path());
        ASSERT_TRUE(shot.save(kReference));
        GTEST_SKIP() << "wrote " << kReference.toStdString() << " for review";
    }
    const QImage reference = QImage(kReference).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << "no reviewed picture at " << kReference.toStdString();
    const QString actual = QDir::temp().filePath(QStringLiteral("four_views_actual.png"));
    ASSERT_EQ(shot.size(), reference.size()) << "actual picture: " << (shot.save(actual), actual.toStdString());
    // The software rasteriser may round a blend or a line end differently from run to run of
    // the library: a few pixels a little off are allowed, not a changed picture.
    const double share = DifferingShare(shot, reference, 24);
    EXPECT_LT(share, 0.002) << "actual picture: " << (shot.save(actual), actual.toStdString());
}
