// Modal dialogs of the real window: the two template dialogs, the file dialogs and message boxes.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>

#include "gui_helpers.h"
#include "platform/template_dialog.h"
#include "resources/resources.h"

namespace {

// A DialogLogic that serves a given template. OnInitDialog fills the inherited fieldText and
// focusId from its constructor arguments. It counts init and OK calls, and atOk snapshots
// fieldText when OnOK runs, so tests see what the dialog wrote back.
class StubDialog : public DialogLogic {
public:
    StubDialog(const res::DialogTemplate& t, std::map<int, std::string> initial, int focus)
        : t(t), initial(std::move(initial)), focus(focus) {}
    const res::DialogTemplate& Template() const override { return t; }
    void OnInitDialog() override {
        ++inits;
        fieldText = initial;
        focusId = focus;
    }
    void OnOK() override {
        ++oks;
        atOk = fieldText;
    }
    int inits = 0, oks = 0;
    std::map<int, std::string> atOk;

private:
    // Held by reference, so the template must outlive the stub. The res:: accessors used here
    // return lvalues.
    const res::DialogTemplate& t;
    std::map<int, std::string> initial;
    int focus;
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Adds every point to both workingModel and displayModel so the two keep equal counts. pointState
// is written only after GrowStates has run for the new points.
void Select(EditorState& s, std::initializer_list<Vec3> points, std::initializer_list<int> selected) {
    for (const Vec3& p : points) {
        s.workingModel.Point_Add(p, false);
        s.displayModel.Point_Add(p, false);
    }
    s.GrowStates();
    for (int i : selected) s.pointState[static_cast<size_t>(i)] = Selected;
}

// EXPECT_FLOAT_EQ tolerates a few units in the last place. The trace tags failures with the point
// index.
void ExpectPoint(const CKestruneModel& m, int i, Vec3 v) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(m.points[static_cast<size_t>(i)].position.x, v.x);
    EXPECT_FLOAT_EQ(m.points[static_cast<size_t>(i)].position.y, v.y);
    EXPECT_FLOAT_EQ(m.points[static_cast<size_t>(i)].position.z, v.z);
}

// Yields an empty string when the file cannot be opened, so the later startsWith and contains
// checks fail instead of throwing.
QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ASSERT_TRUE inside a void helper returns from the helper only; the calling test goes on.
void MakeImage(const QString& path) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path, "PNG"));
}

}  // namespace

TEST(TemplateDialog, IsLaidOutInDialogUnitsOfItsFont) {
    Frame f;
    for (const res::DialogTemplate* t :
         {&res::EditPointDialog(), &res::ScalePointsDialog(), &res::TransformDialog()}) {
        SCOPED_TRACE(std::string(t->resourceName));
        StubDialog logic(*t, {}, 0);
        bool seen = false;
        // The callback gets the dialog that RunDialog below opens. RunDialog blocks until the
        // callback ends it.
        WhenModal<TemplateDialog>([&](TemplateDialog* d) {
            ASSERT_NE(d, nullptr);
            seen = true;
            EXPECT_EQ(d->windowTitle().toStdString(), std::string(t->title));
            const QFontMetrics fm(d->font());
            // Windows' base unit: the alphabet's average width, rounded to a whole pixel.
            const double baseX = std::round(
                fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0);
            // Unlike baseX, the vertical base is the font height, not rounded.
            const double baseY = fm.height();
            // Horizontal units are quarters of baseX and vertical units eighths of baseY. Sizes
            // and positions may be off by up to 2 px.
            auto px = [](int units, double base, int per) { return units * base / per; };
            EXPECT_NEAR(d->width(), px(t->width, baseX, 4), 2.0);
            EXPECT_NEAR(d->height(), px(t->height, baseY, 8), 2.0);
            EXPECT_FALSE(d->isSizeGripEnabled());
            for (const res::DialogControl& c : t->controls) {
                SCOPED_TRACE(c.id);
                // Labels have no accessor here, so only fields, choices and buttons are measured.
                if (c.kind == res::DialogControl::Label) continue;
                // The control kind picks the accessor. Edit uses Field, Choice uses Choice, and
                // any other non-label kind uses Button.
                QWidget* w = c.kind == res::DialogControl::Edit     ? static_cast<QWidget*>(d->Field(c.id))
                             : c.kind == res::DialogControl::Choice ? static_cast<QWidget*>(d->Choice(c.id))
                                                                    : d->Button(c.id);
                ASSERT_NE(w, nullptr);
                EXPECT_NEAR(w->x(), px(c.x, baseX, 4), 2.0);
                EXPECT_NEAR(w->y(), px(c.y, baseY, 8), 2.0);
                EXPECT_NEAR(w->width(), px(c.w, baseX, 4), 2.0);
                EXPECT_NEAR(w->height(), px(c.h, baseY, 8), 2.0);
                // Every control must lie wholly inside the dialog.
                EXPECT_TRUE(d->rect().contains(w->geometry()));
            }
            EXPECT_TRUE(d->Button(IDOK_)->isDefault());
            EXPECT_FALSE(d->Button(IDCANCEL_)->isDefault());
            EXPECT_EQ(d->Button(IDOK_)->text(), QStringLiteral("OK"));
            EXPECT_EQ(d->Button(IDCANCEL_)->text(), QStringLiteral("Cancel"));
            // Centred on the main window.
            EXPECT_NEAR(d->geometry().center().x(), f.window.geometry().center().x(), 40);
            EXPECT_NEAR(d->geometry().center().y(), f.window.geometry().center().y(), 40);
            // reject ends the modal run, and RunDialog reports it as IDCANCEL_.
            d->reject();
        });
        EXPECT_EQ(f.window.RunDialog(logic), IDCANCEL_);
        // Fails if the dialog never appeared; otherwise the checks inside the callback would
        // silently not run.
        EXPECT_TRUE(seen);
    }
}

TEST(TemplateDialog, OkWritesTheFieldsBackAndEveryOtherEndCancels) {
    Frame f;
    enum class End { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };
    struct Case {
        End end;
        int focus;  // 0: the first field
        int expectedFocus;
        int result;
    };
    // Focus 0 stands for the first field, which the test expects to be field 5. The cases with 6
    // and 7 check that focusId set in OnInitDialog moves the focus there.
    const Case cases[] = {
        {End::OkButton, 0, 5, IDOK_},        {End::EnterKey, 6, 6, IDOK_},
        {End::CancelButton, 0, 5, IDCANCEL_}, {End::EscapeKey, 7, 7, IDCANCEL_},
        {End::CloseBox, 0, 5, IDCANCEL_},
    };
    const std::map<int, std::string> initial = {{5, "1.500000"}, {6, "2.000000"}, {7, "-3.000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        StubDialog logic(res::EditPointDialog(), initial, c.focus);
        WhenModal<TemplateDialog>([&](TemplateDialog* d) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->Field(5)->text(), QStringLiteral("1.500000"));
            EXPECT_EQ(d->Field(7)->text(), QStringLiteral("-3.000000"));
            EXPECT_EQ(d->Field(5)->objectName(), QStringLiteral("field5"));
            // Waits up to 5 s, because focus is checked through the event loop after the dialog
            // shows.
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->Field(c.expectedFocus); }, 5000));
            // Typing replaces the focused field's text.
            QTest::keyClicks(d->focusWidget(), QStringLiteral("42.5"));
            // The field holds exactly "42.5", not the old text with "42.5" appended.
            EXPECT_EQ(d->Field(c.expectedFocus)->text(), QStringLiteral("42.5"));
            switch (c.end) {
                case End::OkButton: QTest::mouseClick(d->Button(IDOK_), Qt::LeftButton); break;
                case End::EnterKey: QTest::keyClick(d->focusWidget(), Qt::Key_Return); break;
                case End::CancelButton: QTest::mouseClick(d->Button(IDCANCEL_), Qt::LeftButton); break;
                case End::EscapeKey: QTest::keyClick(d->focusWidget(), Qt::Key_Escape); break;
                case End::CloseBox: d->close(); break;
            }
        });
        // Enter in a field ends with IDOK_, like the OK button. Escape and the close box end like
        // Cancel.
        EXPECT_EQ(f.window.RunDialog(logic), c.result);
        // OnInitDialog runs exactly once per dialog, whatever the ending.
        EXPECT_EQ(logic.inits, 1);
        // On OK the focused field's typed text is written back, and atOk shows this happened
        // before OnOK ran. On any other ending fieldText keeps the initial texts.
        if (c.result == IDOK_) {
            EXPECT_EQ(logic.oks, 1);
            std::map<int, std::string> expected = initial;
            expected[c.expectedFocus] = "42.5";
            EXPECT_EQ(logic.atOk, expected);
            EXPECT_EQ(logic.fieldText, expected);
        } else {
            EXPECT_EQ(logic.oks, 0);
            EXPECT_EQ(logic.fieldText, initial);
        }
    }
}

TEST(TemplateDialog, EditPointCommandMovesTheSelectedPoint) {
    Frame f;
    // Only point 1 is selected; point 0 must not move.
    Select(f.state, {Vec3(0, 0, 0), Vec3(1.5f, 2, 3)}, {1});
    WhenModal<TemplateDialog>([&](TemplateDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Point"));
        EXPECT_EQ(d->Field(5)->text(), QStringLiteral("1.500000"));
        EXPECT_EQ(d->Field(6)->text(), QStringLiteral("2.000000"));
        EXPECT_EQ(d->Field(7)->text(), QStringLiteral("3.000000"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->Field(5); }, 5000));
        // Field 5's text is replaced by typing, while field 7 is set directly. Field 6 keeps
        // "2.000000", so y stays 2.
        QTest::keyClicks(d->Field(5), QStringLiteral("4.25"));
        d->Field(7)->setText(QStringLiteral("-1"));
        QTest::mouseClick(d->Button(IDOK_), Qt::LeftButton);
    });
    // The trigger runs the modal dialog, and the callback above answers it before this returns.
    f.window.CommandAction(res::ID_EDIT_POINT)->trigger();
    ExpectPoint(f.state.workingModel, 1, Vec3(4.25f, 2, -1));
    ExpectPoint(f.state.workingModel, 0, Vec3(0, 0, 0));
}

TEST(TemplateDialog, ScalePointsCommandScalesTheSelectionOrCancels) {
    // A fresh Frame each pass, so the cancel pass does not start from the already scaled model.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Frame f;
        Select(f.state, {Vec3(1, 2, 3), Vec3(1, 1, 1), Vec3(-1, 0, 0.5f)}, {0, 2});
        WhenModal<TemplateDialog>([&](TemplateDialog* d) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Scale Points"));
            EXPECT_EQ(d->Field(8)->text(), QStringLiteral("1.0"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->Field(8); }, 5000));
            QTest::keyClicks(d->Field(8), QStringLiteral("2"));
            // Key_Enter accepts like Key_Return in the test before; Escape cancels.
            QTest::keyClick(d->Field(8), ok ? Qt::Key_Enter : Qt::Key_Escape);
        });
        f.window.CommandAction(res::ID_SCALE_POINTS)->trigger();
        // With OK, point 0 at (1,2,3) becomes (2,4,6) and point 2 at (-1,0,0.5) becomes (-2,0,1).
        // Cancelling keeps k = 1. Point 1 is unselected and stays (1,1,1) either way.
        const float k = ok ? 2.0f : 1.0f;
        ExpectPoint(f.state.workingModel, 0, Vec3(k, 2 * k, 3 * k));
        ExpectPoint(f.state.workingModel, 1, Vec3(1, 1, 1));
        ExpectPoint(f.state.workingModel, 2, Vec3(-k, 0, 0.5f * k));
    }
}

TEST(MessageBoxes, ShowTextCaptionAndIconByStyle) {
    Frame f;
    struct Case {
        int style;
        QMessageBox::Icon icon;
    };
    // Each style value is paired with the icon the box must show. A style of 0 shows no icon.
    const Case cases[] = {{0x10, QMessageBox::Critical},
                          {0x30, QMessageBox::Warning},
                          {0x40, QMessageBox::Information},
                          {0x00, QMessageBox::NoIcon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Vexmora 3D"));
            EXPECT_EQ(box->text(), QStringLiteral("Points: 3\nTriangles: <1>"));
            // The text holds '<' and '>'. Plain text format makes "<1>" show literally instead of
            // being taken as markup.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(f.window.MessageBox("Points: 3\nTriangles: <1>", "Vexmora 3D", c.style), IDOK_);
    }

    // Edit Point without exactly one selected point says so.
    QString text;
    // The frame's model is still empty here, so Edit Point cannot find exactly one selected point.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        ASSERT_NE(box, nullptr);
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        box->accept();
    });
    f.window.CommandAction(res::ID_EDIT_POINT)->trigger();
    EXPECT_EQ(text, QStringLiteral("Please select exactly one point."));
}

TEST(FileDialogs, OpenShowsModelFiltersAndLoadsTheChosenFile) {
    Frame f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("wall.png"));
    const QString b = dir.filePath(QStringLiteral("floor tiles.png"));
    MakeImage(a);
    MakeImage(b);
    const QString model = dir.filePath(QStringLiteral("box.dat"));
    {
        QFile out(model);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // %1 and %2 are filled with the two image paths, so the loaded file names those textures
        // in that order.
        out.write(QStringLiteral("0.5\n\n2 3 1\n\n%1\n\n%2\n\n"
                                 "0\t0.000000 0.000000 0.000000\n1\t1.000000 0.000000 0.000000\n"
                                 "2\t0.000000 1.000000 0.000000\n\n"
                                 "0\t1 0 0 1 2 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000\n")
                      .arg(a, b)
                      .toUtf8());
    }
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->nameFilters(), (QStringList{"Data Files (*.dat)", "AllFiles (*)"}));
        EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("Data Files (*.dat)"));
        EXPECT_TRUE(d->defaultSuffix().isEmpty());
        // The dialog must be Qt's own widget dialog so the callback can drive it.
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        ChooseFile(d, model);
    });
    f.window.CommandAction(res::ID_FILE_OPEN)->trigger();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Vexmora 3D - ") + model);
    EXPECT_EQ(f.state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(f.state.workingModel.Triangle_Get_Count(), 1);
    // The texture items carry the file's texture names, in file order.
    for (int slot = 0; slot < 5; ++slot) {
        // Slots past the two named textures read "Not Loaded". Both runs of command ids are
        // checked for all five slots.
        const QString expected = slot == 0 ? a : slot == 1 ? b : QStringLiteral("Not Loaded");
        EXPECT_EQ(f.window.CommandAction(136 + slot)->text(), expected);
        EXPECT_EQ(f.window.CommandAction(141 + slot)->text(), expected);
    }

    // Cancelled: nothing changes.
    WhenModal<QFileDialog>([](QFileDialog* d) { ASSERT_NE(d, nullptr); d->reject(); });
    f.window.CommandAction(res::ID_FILE_OPEN)->trigger();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Vexmora 3D - ") + model);
}

TEST(FileDialogs, SaveAsAddsTheExtensionAndAsksBeforeReplacing) {
    Frame f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One unselected point gives the saved file a point line to look for.
    Select(f.state, {Vec3(1, 2, 3)}, {});
    const QString saved = dir.filePath(QStringLiteral("shape.dat"));

    // A name typed without an extension gets ".dat".
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("dat"));
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->nameFilters(), (QStringList{"Data Files (*.dat)", "AllFiles (*)"}));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Untitled.dat"));  // the document's name
        // Chosen without an extension. The default suffix makes it shape.dat, which the title and
        // file checks expect.
        ChooseFile(d, dir.filePath(QStringLiteral("shape")));
    });
    f.window.CommandAction(res::ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Vexmora 3D - ") + saved);
    EXPECT_TRUE(ReadAll(saved).startsWith(QStringLiteral("0.5\n")));
    EXPECT_TRUE(ReadAll(saved).contains(QStringLiteral("0\t1.000000 2.000000 3.000000")));

    // Choosing the existing file asks; "No" keeps the file, "Yes" replaces it.
    f.state.workingModel.points[0].position = Vec3(7, 8, 9);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        bool asked = false;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            ASSERT_NE(d, nullptr);
            // Registered before ChooseFile because the replace question opens while the file
            // dialog is still up.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                ASSERT_NE(box, nullptr);
                asked = true;
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            ChooseFile(d, saved);
            // After "No" the file dialog stays open. Rejecting it means nothing is saved, and the
            // file keeps its 1, 2, 3 line.
            if (!replace) {
                EXPECT_TRUE(d->isVisible());
                d->reject();
            }
        });
        f.window.CommandAction(res::ID_FILE_SAVE_AS)->trigger();
        EXPECT_TRUE(asked);
        EXPECT_EQ(ReadAll(saved).contains(QStringLiteral("0\t7.000000 8.000000 9.000000")), replace);
    }
}

TEST(FileDialogs, LoadTextureShowsImageFiltersAndNamesTheItems) {
    Frame f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The '&' in the name exercises the mnemonic doubling checked below.
    const QString image = dir.filePath(QStringLiteral("wood&stone.png"));
    MakeImage(image);
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->nameFilters(),
                  (QStringList{"Graphic Files (*.bmp *.gif *.jpg *.png *.tga)", "All Files (*)"}));
        ChooseFile(d, image);
    });
    f.window.CommandAction(res::ID_LOAD_TEXTURE)->trigger();
    // The chosen image becomes the engine's only texture.
    ASSERT_EQ(f.engine.Texture_Count(), 1);
    EXPECT_EQ(Text(f.engine.Texture_Get_Name(0)), image);
    // The label shows the whole path; '&' is doubled so Qt does not take it for a mnemonic.
    QString shown = image;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    EXPECT_EQ(f.window.CommandAction(136)->text(), shown);
    EXPECT_EQ(f.window.CommandAction(141)->text(), shown);
    EXPECT_EQ(f.window.CommandAction(137)->text(), QStringLiteral("Not Loaded"));
    EXPECT_NE(f.engine.Texture_Get_Data(0), 0u);  // uploaded into the canvas's context
}

TEST(TemplateDialog, TransformTabsThroughMoveRotateScaleAndPivotAndRemembersThem) {
    Frame f;
    Select(f.state, {Vec3(1, 0, 0), Vec3(3, 0, 0)}, {0, 1});
    WhenModal<TemplateDialog>([&](TemplateDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Transform"));
        EXPECT_EQ(d->Field(16)->text(), QStringLiteral("1"));  // scale 1: unchanged
        // Focus starts on field 10, the first of the tab order below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == d->Field(10); }, 5000));
        // Tab walks Move X/Y/Z, Rotate X/Y/Z, Scale X/Y/Z, then the pivot.
        std::vector<QWidget*> order;
        for (int id = 10; id <= 18; ++id) order.push_back(d->Field(id));
        order.push_back(d->Choice(19));
        // Starts at 1 because focus is already on order[0]. Each Tab must land on the next widget,
        // ending at the pivot choice.
        for (size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(d->focusWidget(), order[i]) << i;
        }
        // Field 15 is the sixth in the tab order, Rotate Z, set to 90.
        d->Field(15)->setText(QStringLiteral("90"));
        d->Choice(19)->setCurrentIndex(1);  // about the model origin
        QTest::mouseClick(d->Button(IDOK_), Qt::LeftButton);
    });
    f.window.CommandAction(res::ID_TRANSFORM)->trigger();
    // Example: (1,0,0) turned 90 degrees about Z around the origin becomes (0,1,0), and (3,0,0)
    // becomes (0,3,0).
    ExpectPoint(f.state.workingModel, 0, Vec3(0, 1, 0));
    ExpectPoint(f.state.workingModel, 1, Vec3(0, 3, 0));

    // The next time it opens with the values of the last.
    WhenModal<TemplateDialog>([&](TemplateDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Field(15)->text(), QStringLiteral("90"));
        EXPECT_EQ(d->Choice(19)->currentIndex(), 1);
        d->reject();
    });
    // The reopened dialog shows 90 but is rejected, so point 1 stays at (0,3,0) and is not rotated
    // again.
    f.window.CommandAction(res::ID_TRANSFORM)->trigger();
    ExpectPoint(f.state.workingModel, 1, Vec3(0, 3, 0));
}
