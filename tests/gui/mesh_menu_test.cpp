// The Mesh menu in the real window: its dialog, its shortcut, and a file saved after its work.

#include <QAction>
#include <QTemporaryDir>

#include "gui_helpers.h"
#include "model/mesh_ops.h"
#include "platform/template_dialog.h"
#include "resources/resources.h"
#include "support/mesh_fixtures.h"

namespace {

using namespace mesh_fixtures;

// Drives the Mesh menu through the real window and checks the results in the editor state and in
// saved files. The first test saves a cube, opens it and selects face triangles 4 and 5. It then
// runs Extrude Faces by typing a distance into its dialog and pressing Enter, mirrors the
// selection in X and saves. The saved file is reloaded and compared with one built by calling the
// mesh functions directly. The second test presses Ctrl+Shift+D on the canvas and checks the
// copied triangle and where the selection went.
TEST(MeshMenu, ExtrudeAFaceMirrorItAndSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = QFile::encodeName(dir.filePath(QStringLiteral("cube.dat"))).toStdString();
    Frame f;
    CKestruneModel cube = Cube();
    // The replay below clears textures the same way, so the two saved files can be compared byte
    // for byte.
    for (MeshTriangle& t : cube.triangles) t.texture = -1;
    ASSERT_TRUE(cube.File_Save(file, f.engine));
    ASSERT_TRUE(f.window.OpenFile(file));
    f.state.triangleState[4] = Selected;  // the face y = 0
    f.state.triangleState[5] = Selected;

    // The handler is set up before trigger() below, since the dialog opens while that call runs.
    WhenModal<TemplateDialog>([&](TemplateDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Extrude Faces"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->Field(res::kDistanceField); }, 5000));
        d->Field(res::kDistanceField)->setText(QStringLiteral("0.5"));
        QTest::keyClick(d->Field(res::kDistanceField), Qt::Key_Enter);
    });
    f.window.CommandAction(res::ID_EXTRUDE_FACES)->trigger();
    // Extruding the two-triangle face adds four side quads: 12 triangles plus 8 make 20, and 8
    // points plus 4 make 12.
    ASSERT_EQ(f.state.workingModel.Triangle_Get_Count(), 20);
    f.window.CommandAction(res::ID_MIRROR_X)->trigger();
    f.window.CommandAction(res::ID_FILE_SAVE)->trigger();

    CKestruneModel saved;
    ASSERT_TRUE(saved.File_Load(file, f.engine));
    EXPECT_EQ(saved.Point_Get_Count(), 12);
    EXPECT_EQ(saved.Triangle_Get_Count(), 20);
    // The moved face mirrored across x = 0.5, its own centre: its corners changed places, and
    // it still faces out (-y).
    saved.Update_Normals();
    EXPECT_EQ(saved.triangles[4].normal.y, -1.0f);
    for (int32_t p : saved.triangles[4].point_index) {
        const Vec3 v = saved.points[static_cast<size_t>(p)].position;
        EXPECT_EQ(v.y, -0.5f);
        EXPECT_TRUE(v.x == 0.0f || v.x == 1.0f);
    }
    // The model's own functions make the same file of the same cube.
    CKestruneModel replay = Cube();
    for (MeshTriangle& t : replay.triangles) t.texture = -1;
    Mesh_Extrude_Faces(replay, {4, 5}, 0.5f);
    // Points 8 to 11 are the four the extrusion added. They are mirrored across x = 0.5, as Mirror
    // X did.
    Mesh_Mirror(replay, {8, 9, 10, 11}, 0, 0.5f);
    const std::string replayFile = QFile::encodeName(dir.filePath(QStringLiteral("replay.dat"))).toStdString();
    ASSERT_TRUE(replay.File_Save(replayFile, f.engine));
    EXPECT_EQ(ReadFile(QString::fromStdString(file)), ReadFile(QString::fromStdString(replayFile)));
    // Save cleared the modified flag.
    EXPECT_FALSE(f.state.Modified());
}

TEST(MeshMenu, CtrlShiftDDuplicatesTheSelection) {
    Frame f;
    f.state.workingModel = Cube();
    f.state.displayModel = f.state.workingModel;
    f.state.GrowStates();
    f.state.triangleState[0] = Selected;
    f.window.activateWindow();
    // The key goes to the canvas only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.Canvas(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // Duplicating one selected triangle gives 13 triangles and adds its three points, so 8 points
    // become 11. The selection moves to the copy at index 12.
    EXPECT_EQ(f.state.workingModel.Triangle_Get_Count(), 13);
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 11);
    EXPECT_TRUE(IsSelected(f.state.triangleState[12]));
    EXPECT_FALSE(IsSelected(f.state.triangleState[0]));
}

}  // namespace
