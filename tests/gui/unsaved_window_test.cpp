// The real window and unsaved work: the title's "*", the question before Exit or the close box
// gives the document up, dropped files, recent files, autosave and the recovery offer.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "app/document_commands.h"
#include "edit/undo.h"
#include "gui_helpers.h"
#include "platform/recovery.h"
#include "resources/resources.h"

namespace {

// An edit as the edit commands make it: the model changes and takes a fresh revision.
void Edit(EditorState& s, float x) {
    s.workingModel.Point_Add(Vec3(x, 0, 0), false);
    s.displayModel.Point_Add(Vec3(x, 0, 0), false);
    s.GrowStates();
    s.MarkChanged();
}

// Presses `button` of the message box with the real pointer.
void ClickWithThePointer(QMessageBox* box, QMessageBox::StandardButton which) {
    QAbstractButton* b = box->button(which);
    ASSERT_NE(b, nullptr);
    const QPoint g = b->mapToGlobal(b->rect().center());
    Xdo({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click", "1"});
}

// The message box in front that no answer has been given to yet.
QWidget* UnansweredBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && !box->property("answered").toBool() ? box : nullptr;
}

// Answers the next message box with `act` and records its text.
void Answer(QString* text, std::function<void(QMessageBox*)> act) {
    WhenShown(UnansweredBox, [text, act](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << "no message box";
        box->setProperty("answered", true);
        if (text) *text = box->text();
        box->activateWindow();
        // Without a window manager activation may never be reported; the box is answered anyway.
        (void)QTest::qWaitForWindowActive(box, 5000);
        act(box);
    });
}

// Answers `count` message boxes one after the other.
void AnswerEach(int count, std::function<void(QMessageBox*)> act) {
    if (count <= 0) return;
    Answer(nullptr, [count, act](QMessageBox* box) {
        AnswerEach(count - 1, act);  // polls for the box after this one
        act(box);
    });
}

std::string Lines(const QStringList& list) { return list.join('\n').toStdString(); }

void Drop(MainWindow& window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

class Unsaved : public ::testing::Test {
  protected:
    void TearDown() override { ForgetSettings(); }
    void SetUp() override {
        ForgetSettings();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("ship.dat"));
        WriteFile(file, kModel);
    }
    std::string Name(const QString& path) const { return QFile::encodeName(path).toStdString(); }
    QString Title(Frame& f) const { return f.window.windowTitle(); }

    QTemporaryDir dir;
    QString file;
};

}  // namespace

TEST_F(Unsaved, TitleStarSaveUndoAndTheQuestionOnExit) {
    if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
    Frame f;
    ASSERT_TRUE(f.window.OpenFile(Name(file)));
    const QString clean = QStringLiteral("Vexmora 3D - ") + file;
    EXPECT_EQ(Title(f), clean);
    auto key = [&](const char* keys) {
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        Xdo({"key", keys});
    };
    auto titleBecomes = [&](const QString& want) {
        return QTest::qWaitFor([&] { return Title(f) == want; }, 5000);
    };

    // Delete from the keyboard: the star; Undo back to the opened version: no star.
    f.state.pointState[0] = Selected;
    key("Delete");
    EXPECT_TRUE(titleBecomes(clean + "*"));
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 2);
    key("ctrl+z");
    EXPECT_TRUE(titleBecomes(clean));
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 3);

    // Delete again and save with Ctrl+S: the star goes, the file has the edit.
    f.state.pointState[0] = Selected;
    key("Delete");
    EXPECT_TRUE(titleBecomes(clean + "*"));
    key("ctrl+s");
    EXPECT_TRUE(titleBecomes(clean));
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved, kModel);

    // A point added with a click in Add Points mode.
    f.state.addPointsMode = 1;
    const QPoint at = f.window.Canvas()->mapToGlobal(
        QPoint(f.window.Canvas()->width() / 4 + 20, f.window.Canvas()->height() / 4));
    Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
    Xdo({"click", "1"});
    EXPECT_TRUE(titleBecomes(clean + "*"));
    ASSERT_EQ(f.state.workingModel.Point_Get_Count(), 3);

    // Exit from the File menu asks; Escape is Cancel and the window stays.
    QString asked;
    Answer(&asked, [](QMessageBox*) { Xdo({"key", "Escape"}); });
    key("alt+f");
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    Xdo({"key", "Up", "Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 10000));
    EXPECT_EQ(asked, QStringLiteral("Save changes to ") + file + "?");
    QTest::qWait(200);
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_EQ(ReadFile(file), saved);

    // Return is Save: the file is written first, then the window closes.
    asked.clear();
    Answer(&asked, [](QMessageBox*) { Xdo({"key", "Return"}); });
    f.window.CommandAction(res::ID_EXIT)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.isVisible(); }, 10000));
    EXPECT_FALSE(asked.isEmpty());
    const std::string last = ReadFile(file);
    EXPECT_NE(last, saved);
    EXPECT_NE(last.find("0.5\n\n0 3 "), std::string::npos) << "the added point was saved";
}

TEST_F(Unsaved, CloseBoxAsksAndDiscardClosesWithoutSaving) {
    if (!XdotoolAvailable()) GTEST_SKIP() << "xdotool is not installed";
    Frame f;
    ASSERT_TRUE(f.window.OpenFile(Name(file)));
    Edit(f.state, 5);
    QString asked;
    Answer(&asked, [](QMessageBox* box) { ClickWithThePointer(box, QMessageBox::Discard); });
    f.window.close();  // as the close box does
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.isVisible(); }, 10000));
    EXPECT_EQ(asked, QStringLiteral("Save changes to ") + file + "?");
    EXPECT_EQ(ReadFile(file), kModel);
}

TEST_F(Unsaved, DroppedModelsOpenAndDroppedImagesBecomeTextures) {
    Frame f;
    Drop(f.window, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.state.currentFileName == Name(file); }, 5000));
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(Title(f), QStringLiteral("Vexmora 3D - ") + file);

    const QString image = dir.filePath(QStringLiteral("wood.png"));
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));
    Drop(f.window, image);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.engine.Texture_Count() == 1; }, 5000));
    EXPECT_EQ(f.engine.Texture_Get_Name(0), Name(image));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title(f).endsWith('*'); }, 2000));

    // Another model on a modified document asks first; Cancel keeps it.
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    WriteFile(other, kModel);
    QString asked;
    Answer(&asked, [](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
    Drop(f.window, other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(f.state.currentFileName, Name(file));
    EXPECT_EQ(f.engine.Texture_Count(), 1);
}

TEST_F(Unsaved, RecentFilesListTheLastEightAndDropMissingOnes) {
    Frame f;
    QStringList opened;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("m%1.dat").arg(i));
        WriteFile(path, kModel);
        ASSERT_TRUE(f.window.OpenFile(Name(path)));
        opened.prepend(path);
    }
    // Opening one again moves it to the top instead of listing it twice.
    ASSERT_TRUE(f.window.OpenFile(Name(opened[3])));
    opened.move(3, 0);
    opened = opened.mid(0, 8);
    ASSERT_EQ(Lines(f.window.RecentFileList()), Lines(opened));
    for (int i = 0; i < 8; ++i) {
        QAction* a = f.window.CommandAction(res::ID_RECENT_FILE_1 + i);
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(a->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(opened[i]));
    }

    // A file that has gone: a message, and it leaves the list.
    ASSERT_TRUE(QFile::remove(opened[1]));
    QString said;
    Answer(&said, [](QMessageBox* box) { box->accept(); });
    f.window.CommandAction(res::ID_RECENT_FILE_1 + 1)->trigger();
    EXPECT_TRUE(said.contains(opened[1]) && said.contains(QStringLiteral("no longer exists")))
        << said.toStdString();
    EXPECT_EQ(f.state.currentFileName, Name(opened[0]));
    opened.removeAt(1);
    EXPECT_EQ(Lines(f.window.RecentFileList()), Lines(opened));
    EXPECT_FALSE(f.window.CommandAction(res::ID_RECENT_FILE_1 + 7)->isVisible());

    // Choosing one opens it.
    f.window.CommandAction(res::ID_RECENT_FILE_1 + 2)->trigger();
    EXPECT_EQ(f.state.currentFileName, Name(opened[2]));

    // The file dialogs start in the folder last used.
    QString startedIn;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        if (d) startedIn = d->directory().absolutePath();
        if (d) d->reject();
    });
    f.window.CommandAction(res::ID_FILE_OPEN)->trigger();
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
}

TEST_F(Unsaved, AutosaveWritesAfterTheIntervalNeverDuringADragAndSaveRemovesIt) {
    Frame f;
    int64_t now = 0;
    f.window.Autosaving() = AutosavePolicy(300, [&] { return now; });
    RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
    ASSERT_TRUE(store.Valid());
    f.window.AttachRecovery(&store);
    ASSERT_TRUE(f.window.OpenFile(Name(file)));

    // A drag holds the copy back however long it lasts.
    f.state.dragging = 1;
    Edit(f.state, 5);
    ASSERT_TRUE(f.WaitTicks(2));
    now += 10 * 300;
    ASSERT_TRUE(f.WaitTicks(2));
    EXPECT_FALSE(QFile::exists(store.CopyPath()));
    f.state.dragging = 0;
    ASSERT_TRUE(f.WaitTicks(2));
    EXPECT_TRUE(QFile::exists(store.CopyPath()));
    // The copy is the working model, as Save would write it.
    const std::string copy = ReadFile(store.CopyPath());
    f.window.CommandAction(res::ID_FILE_SAVE)->trigger();
    EXPECT_EQ(ReadFile(file), copy);
    ASSERT_TRUE(f.WaitTicks(2));
    EXPECT_FALSE(QFile::exists(store.CopyPath()));
    f.window.AttachRecovery(nullptr);
}

// A user who never pauses for a whole interval still gets a copy, after a few intervals.
TEST_F(Unsaved, AutosaveWritesDuringLongUnbrokenEditingToo) {
    Frame f;
    int64_t now = 0;
    f.window.Autosaving() = AutosavePolicy(300, [&] { return now; });
    RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
    ASSERT_TRUE(store.Valid());
    f.window.AttachRecovery(&store);
    ASSERT_TRUE(f.window.OpenFile(Name(file)));
    int edits = 0;
    for (; edits < 40 && !QFile::exists(store.CopyPath()); ++edits) {
        Edit(f.state, static_cast<float>(edits + 2));
        now += 100;
        ASSERT_TRUE(f.WaitTicks(1));
    }
    EXPECT_TRUE(QFile::exists(store.CopyPath())) << "no copy while edits came faster than the interval";
    // Five intervals behind at the latest (a tick may see two edits as one).
    EXPECT_LE(edits, 16);
    f.window.AttachRecovery(nullptr);
}

// Copies left by instances that are gone are offered; one whose instance still runs is not; one
// that cannot be read is kept aside, never deleted.
TEST_F(Unsaved, RecoveryOfferDiscardsKeepsUnreadableCopiesAndSkipsLiveOnes) {
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto leave = [&](const QString& id, const std::string& content, const QString& original) {
        WriteFile(folder + "/" + id + ".dat", content);
        QJsonObject info;
        info["path"] = QString::fromLatin1(QFile::encodeName(original).toBase64());
        info["imported"] = QString();
        info["time"] = QStringLiteral("2026-01-02T03:04:05.000Z");
        QFile side(folder + "/" + id + ".info");
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(QJsonDocument(info).toJson());
    };
    leave("11-1", "not a model", file);
    leave("22-2", kModel, QStringLiteral("/elsewhere/b.dat"));
    leave("33-3", kModel, QStringLiteral("/elsewhere/live.dat"));
    WriteFile(folder + "/44-4.dat", kModel);  // killed before its side file was written
    // A running instance holds its lock.
    const QByteArray liveLock = QFile::encodeName(folder + "/33-3.lock");
    const int live = ::open(liveLock.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    Frame f;
    RecoveryStore store(folder);
    f.window.AttachRecovery(&store);
    QStringList texts;
    // Recover the unreadable one, discard the others; messages are acknowledged.
    AnswerEach(5, [&](QMessageBox* box) {
        texts << box->text();
        if (box->text().contains(file)) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Recover")) b->click();
        } else if (box->text().startsWith(QStringLiteral("Recover "))) {
            box->button(QMessageBox::Discard)->click();
        } else {
            box->accept();
        }
    });
    f.window.OfferRecovery();
    ::close(live);

    // Newest first: the copy without a side file has only its file time, which is now.
    ASSERT_EQ(texts.size(), 5) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Recover unsaved changes to Untitled from ")));
    EXPECT_TRUE(
        texts[1].startsWith(QStringLiteral("Recover unsaved changes to ") + file + " from "));
    EXPECT_EQ(texts[2], QStringLiteral("Could not load file."));
    EXPECT_TRUE(texts[3].startsWith(
        QStringLiteral("The recovery file could not be read. It was kept as ")));
    EXPECT_TRUE(
        texts[4].startsWith(QStringLiteral("Recover unsaved changes to /elsewhere/b.dat from ")));
    const QStringList left = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(left.filter(QStringLiteral("11-1.dat.unreadable-")).size(), 2)
        << left.join(' ').toStdString();
    EXPECT_EQ(
        ReadFile(folder + "/" +
                 left.filter(QRegularExpression("^11-1\\.dat\\.unreadable-[0-9-]+$")).value(0)),
        "not a model");
    for (const char* gone : {"22-2.dat", "22-2.info", "44-4.dat"})
        EXPECT_FALSE(left.contains(gone)) << gone;
    EXPECT_TRUE(left.contains(QStringLiteral("33-3.dat")));
    EXPECT_EQ(f.state.currentFileName, "");  // nothing was recovered
    f.window.AttachRecovery(nullptr);
}

// A file handed over while a dialog is open waits for it: the dialog's answer still belongs to
// the document it was asked about.
TEST_F(Unsaved, HandedOverFileWaitsForAnOpenDialog) {
    Frame f;
    bool openedDuringDialog = true;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        f.window.OpenWhenIdle(Name(file));
        QTest::qWait(500);
        openedDuringDialog = f.state.currentFileName == Name(file);
        if (box) box->accept();
    });
    f.window.MessageBox("Busy", "Vexmora 3D", MB_OK_);
    EXPECT_FALSE(openedDuringDialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.state.currentFileName == Name(file); }, 3000));
}

// A dropped file, one handed over by a second start and one from Recent Files each come in as a
// fresh document: no undo or redo of the one before, nothing selected, the views framed on the
// new model rather than where they were.
TEST_F(Unsaved, FilesFromOutsideComeInWithoutTheOldHistory) {
    Frame f;
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    WriteFile(other, kModel);
    struct Case {
        const char* origin;
        std::function<void()> bringIn;
    };
    const Case cases[] = {
        {"drop", [&] { Drop(f.window, file); }},
        {"hand-over", [&] { f.window.OpenWhenIdle(Name(file)); }},
        {"recent files",
         [&] {
             // `other` was opened last, so `file` is second in the list.
             ASSERT_EQ(f.window.RecentFileList().value(1), file);
             f.window.CommandAction(res::ID_RECENT_FILE_1 + 1)->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        ASSERT_TRUE(f.window.OpenFile(Name(file)));
        ASSERT_TRUE(f.window.OpenFile(Name(other)));
        for (int i = 0; i < 2; ++i) {
            PushUndoSnapshot(f.state);
            Edit(f.state, static_cast<float>(i + 7));
        }
        Undo(f.state);
        f.state.MarkSaved();  // no question in the way
        f.state.pointState[0] = Selected;
        f.state.viewports[TopLeft].pan = Vec3(3, 3, 0);
        ASSERT_TRUE(CanUndo(f.state.undo) && CanRedo(f.state.undo));

        c.bringIn();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.state.currentFileName == Name(file); }, 5000));
        EXPECT_FALSE(CanUndo(f.state.undo));
        EXPECT_FALSE(CanRedo(f.state.undo));
        EXPECT_EQ(f.state.pointState[0], Normal);
        // The model spans x 0..1: framed, the view's centre shows x 0.5.
        EXPECT_EQ(f.state.viewports[TopLeft].pan.x, -0.5f);
        EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 3);
        EXPECT_EQ(Title(f), QStringLiteral("Vexmora 3D - ") + file);
    }
}
