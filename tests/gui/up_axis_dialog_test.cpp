// The Import and Export dialogs ask which axis points up in the file: each format starts at its
// default (Z, the editor's own, for STL and PLY, as Blender writes them; else Y) or at the user's last choice for it, and
// the model comes in or goes out turned to match.
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>

#include "formats/formats.h"
#include "gui_helpers.h"
#include "resources/resources.h"

namespace {

// In the next file dialog: types `path` as a user would, notes the up axis then offered,
// chooses `up` ("Y" or "Z") and accepts.
void ChooseWithUpAxis(const QString& path, const QString& up, QString* offered) {
    WhenModal<QFileDialog>([path, up, offered](QFileDialog* d) {
        ASSERT_NE(d, nullptr) << "no file dialog";
        auto* choice = d->findChild<QComboBox*>(QStringLiteral("upAxisChoice"));
        ASSERT_NE(choice, nullptr) << "no up axis in the dialog";
        ASSERT_TRUE(choice->isVisible());
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        *offered = choice->currentText().left(1);
        const int index = choice->findText(up, Qt::MatchStartsWith);
        ASSERT_GE(index, 0);
        choice->setCurrentIndex(index);
        static_cast<QDialog*>(d)->accept();
    });
}

// One triangle whose points all have y 1 and z 2 in the file's own axes.
CKestruneModel Triangle() {
    CKestruneModel m;
    for (const Vec3& p : {Vec3(0, 1, 2), Vec3(1, 1, 2), Vec3(0, 1, 3)}) m.Point_Add(p, false);
    m.Triangle_Add(0, 1, 2);
    return m;
}

// 'z' when the model's points share y 1 and z 2.. as written (Z up, the editor's own), 'y' when
// they came in stood up from Y up (z 1, y -2..), '?' otherwise.
char CameInAs(const CKestruneModel& m) {
    bool asY = m.Point_Get_Count() == 3, asZ = asY;
    for (const MeshPoint& p : m.points) {
        asZ = asZ && p.position.y == 1.0f && p.position.z >= 2.0f;
        asY = asY && p.position.z == 1.0f && p.position.y <= -2.0f;
    }
    return asY ? 'y' : asZ ? 'z' : '?';
}

}  // namespace

TEST(UpAxisDialogs, ImportAndExportTakeTheFilesUpAxisRememberedPerFormat) {
    ForgetSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString obj = dir.filePath(QStringLiteral("tower.obj"));
    const QString stl = dir.filePath(QStringLiteral("tower.stl"));
    std::string error;
    for (const QString& path : {obj, stl})
        ASSERT_TRUE(formats::Write(Triangle(), {}, QFile::encodeName(path).toStdString(), error,
                                   formats::UpAxis::kZ))
            << error;

    Frame f;
    // What an import has to say about the file (an STL's merged corners) is not the point here.
    QTimer notes;
    QObject::connect(&notes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    notes.start(50);
    QAction* import = f.window.CommandAction(res::ID_FILE_IMPORT);
    const struct Step {
        const QString& file;
        const char* offered;  // what the dialog starts at
        const char* chosen;
        char cameInAs;
    } steps[] = {
        {obj, "Y", "Z", 'z'},  // OBJ starts at Y
        {stl, "Z", "Z", 'z'},  // STL starts at Z
        {obj, "Z", "Y", 'y'},  // the last choice for OBJ
        {stl, "Z", "Y", 'y'},
        {stl, "Y", "Y", 'y'},
        {obj, "Y", "Y", 'y'},  // the choice for STL did not touch OBJ's
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QFileInfo(s.file).fileName().toStdString() + " as " + s.chosen);
        QString offered;
        ChooseWithUpAxis(s.file, QString::fromLatin1(s.chosen), &offered);
        import->trigger();
        EXPECT_EQ(offered, QLatin1String(s.offered));
        EXPECT_EQ(CameInAs(f.state.workingModel), s.cameInAs);
    }

    // Export takes the same choice for the file it writes: the model stood up from a Y-up file
    // goes out laid back as it was in that file, and reads back stood up again as Y up.
    const QString out = dir.filePath(QStringLiteral("out.obj"));
    QString offered;
    ChooseWithUpAxis(out, QStringLiteral("Y"), &offered);
    f.window.CommandAction(res::ID_FILE_EXPORT)->trigger();
    EXPECT_EQ(offered, QStringLiteral("Y"));  // OBJ's last choice
    formats::ImportedModel back;
    const std::string outPath = QFile::encodeName(out).toStdString();
    ASSERT_TRUE(formats::Read(outPath, back, error, formats::UpAxis::kY)) << error;
    EXPECT_EQ(CameInAs(back.model), 'y');
    formats::ImportedModel asZ;
    ASSERT_TRUE(formats::Read(outPath, asZ, error, formats::UpAxis::kZ)) << error;
    EXPECT_EQ(CameInAs(asZ.model), 'z');
    ForgetSettings();
}
