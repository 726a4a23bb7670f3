#include "platform/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

#include "app/document_commands.h"
#include "app/texture_commands.h"
#include "render/viewports.h"
#include "platform/file_dialogs.h"
#include "platform/key_map.h"
#include "platform/long_work.h"
#include "platform/message_box.h"
#include "platform/recent_files.h"
#include "platform/recovery.h"
#include "platform/reference_dialog.h"
#include "platform/template_dialog.h"
#include "model/version.h"
#include "edit/tools.h"
#include "resources/resources.h"

namespace {

constexpr int kFrameTimerMs = 20;
constexpr int kHeldTicks = 50;
constexpr int kSizeRestored = 0;
constexpr int kSizeMaximized = 2;

QString DecodeName(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

bool IsImageFile(const QString& path) {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

// The current mode as the mode pane names it; modes that can be on together are joined.
constexpr int kModePaneWidth = 190;

std::string ModeName(const EditorState& s) {
    std::string name;
    const auto add = [&name](bool on, const char* mode) {
        if (!on) return;
        if (!name.empty()) name += " + ";
        name += mode;
    };
    // The active tool always: Move at start, Add Points or Add Triangles while on.
    add(true, ActiveToolName(s).c_str());
    add(s.editTextureMode != 0, "Edit Texture");
    add(s.checkMeshesMode != 0, "Check Meshes");
    return name;
}

QString FromView(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A small drawn icon: a white wireframe triangle with corner points on teal.
QIcon MakeIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal s = size;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 128, 128));
            p.drawRoundedRect(QRectF(0, 0, s, s), s / 8, s / 8);
            const QPointF a(s * 0.5, s * 0.15), b(s * 0.15, s * 0.82), c(s * 0.85, s * 0.82);
            QPainterPath tri;
            tri.moveTo(a);
            tri.lineTo(b);
            tri.lineTo(c);
            tri.closeSubpath();
            p.setBrush(QColor(255, 255, 255, 70));
            p.setPen(QPen(Qt::white, std::max(1.0, s / 16)));
            p.drawPath(tri);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 220, 0));
            for (const QPointF& pt : {a, b, c}) p.drawEllipse(pt, s / 12 + 0.5, s / 12 + 0.5);
        }
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

QSurfaceFormat CanvasFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setAlphaBufferSize(8);
    return f;
}

// ---- GLCanvas ----

GLCanvas::GLCanvas(MainWindow& frame) : QOpenGLWidget(&frame), frame(frame) {
    setFormat(CanvasFormat());
    setMouseTracking(true);  // hover moves arrive without a button
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("canvas"));
}

QPoint GLCanvas::ClientPoint(const QPointF& position) const {
    const qreal dpr = devicePixelRatioF();
    return {static_cast<int>(std::floor(position.x() * dpr)),
            static_cast<int>(std::floor(position.y() * dpr))};
}

void GLCanvas::initializeGL() {
    initialised = true;
    frame.CanvasCreated();
}

void GLCanvas::resizeGL(int w, int h) {
    const qreal dpr = devicePixelRatioF();
    frame.CanvasResized(static_cast<int>(std::lround(w * dpr)),
                        static_cast<int>(std::lround(h * dpr)));
}

void GLCanvas::paintGL() { frame.CanvasPaint(); }

void GLCanvas::mousePressEvent(QMouseEvent* event) {
    const QPoint p = ClientPoint(event->position());
    if (event->button() == Qt::LeftButton)
        frame.LeftDown(p);
    else if (event->button() == Qt::MiddleButton)
        frame.editor.OnMButtonDown(p.x(), p.y());
    event->accept();
}

void GLCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        frame.LeftUp();
    else if (event->button() == Qt::RightButton)
        frame.RightUp(ClientPoint(event->position()));
    else if (event->button() == Qt::MiddleButton)
        frame.editor.OnMButtonUp();
    event->accept();
}

void GLCanvas::mouseMoveEvent(QMouseEvent* event) {
    frame.Move(ClientPoint(event->position()), event->buttons().testFlag(Qt::LeftButton));
    event->accept();
}

void GLCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a quick pair is still a press: every click counts.
    mousePressEvent(event);
}

void GLCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint p = ClientPoint(event->position());
    frame.editor.OnMouseWheel(p.x(), p.y(), event->angleDelta().y());
    event->accept();
}

void GLCanvas::leaveEvent(QEvent* event) {
    frame.editor.OnMouseLeave();
    QOpenGLWidget::leaveEvent(event);
}

void GLCanvas::focusOutEvent(QFocusEvent* event) {
    // A drag does not survive the window losing the keyboard (another window, a dialog).
    if (event->reason() != Qt::PopupFocusReason) frame.DropCapture();
    QOpenGLWidget::focusOutEvent(event);
}

// ---- MainWindow ----

MainWindow::MainWindow(EditorState& state, CKestruneWindow& engine)
    : state(state), editor(state, engine, *this) {
    setObjectName(QStringLiteral("mainWindow"));
}

MainWindow::~MainWindow() {
    if (timer) timer->stop();
    // The canvas forwards to this object: it goes (with its GL context) while this is whole.
    delete canvas;
    canvas = nullptr;
}

void MainWindow::CreateFrame() {
    setWindowTitle(FromView(res::kProductName));

    canvas = new GLCanvas(*this);
    setCentralWidget(canvas);
    BuildViewNames();

    menuBar()->setNativeMenuBar(false);
    for (const res::MenuItem& top : res::MainMenu()) {
        QMenu* menu = menuBar()->addMenu(FromView(top.label));
        topMenus.push_back(menu);
        BuildMenu(menu, top.children);
    }
    BuildAccelerators();
    BuildToolBar();
    BuildStatusBar();
    RebuildRecentMenu();
    setAcceptDrops(true);

    setWindowIcon(MakeIcon());

    timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kFrameTimerMs);
    connect(timer, &QTimer::timeout, this, &MainWindow::Tick);
    timer->start();
    canvas->setFocus();
}

void MainWindow::ShowMaximisedOnScreen() {
    // Without a window manager nothing maximises the window: give it the whole work area too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

void MainWindow::BuildMenu(QMenu* menu, const std::vector<res::MenuItem>& items) {
    for (const res::MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            BuildMenu(menu->addMenu(FromView(item.label)), item.children);
        } else {
            QAction* action = menu->addAction(FromView(item.label));
            action->setData(item.id);
            action->setStatusTip(FromView(res::StatusTip(item.id)));
            action->setCheckable(editor.GetCheck(item.id) >= 0);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { Command(id); });
            actions[id] = action;
        }
    }
    // Check marks and grey items follow the editor state each time the menu opens, as a context
    // menu too. Once it closes the items are enabled again: a disabled action's shortcut would
    // not fire, and Ctrl+Z with nothing to undo still asks for a frame.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { RefreshChecks(menu); });
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* action : menu->actions())
            if (!action->menu() && !action->isSeparator()) action->setEnabled(true);
    });
}

void MainWindow::BuildAccelerators() {
    // A command may have several shortcuts (Redo: Ctrl+Y and Ctrl+Shift+Z); the first one listed
    // is the one the menu shows.
    std::map<int, QList<QKeySequence>> keysByCommand;
    std::vector<int> order;
    for (const res::Accelerator& acc : res::Accelerators()) {
        const Qt::KeyboardModifiers mods =
            acc.shift ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier;
        if (!keysByCommand.count(acc.command)) order.push_back(acc.command);
        keysByCommand[acc.command].append(QKeySequence(QKeyCombination(mods, Qt::Key(acc.key))));
    }
    for (const int id : order) {
        QAction* action = CommandAction(id);
        if (!action) {
            // A shortcut without a menu item of its own.
            action = new QAction(this);
            connect(action, &QAction::triggered, this, [this, id] { Command(id); });
            addAction(action);
        }
        action->setShortcuts(keysByCommand[id]);
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void MainWindow::BuildToolBar() {
    toolBar = addToolBar(QStringLiteral("Tools"));
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFocusPolicy(Qt::NoFocus);
    // The same actions as the Tools menu: one check mark, one command.
    const int groups[][6] = {{res::ID_TOOL_SELECT, res::ID_TOOL_MOVE, res::ID_TOOL_ROTATE,
                              res::ID_TOOL_SCALE, res::ID_ADD_POINTS, res::ID_ADD_TRIANGLES},
                             {res::ID_ELEMENTS_POINTS, res::ID_ELEMENTS_TRIANGLES, 0, 0, 0, 0},
                             {res::ID_PIVOT_CENTRE, res::ID_PIVOT_ORIGIN, 0, 0, 0, 0}};
    for (const auto& group : groups) {
        if (!toolBar->actions().isEmpty()) toolBar->addSeparator();
        for (const int id : group) {
            QAction* action = id > 0 ? CommandAction(id) : nullptr;
            if (!action) continue;
            // The menu's label without its mnemonic; the key, if any, in the tip.
            const QStringList parts = action->text().split(QLatin1Char('\t'));
            QString name = parts.front();
            name.remove(QLatin1Char('&'));
            action->setIconText(name);
            action->setToolTip(parts.size() > 1 ? name + QStringLiteral(" (") + parts.back() + QLatin1Char(')')
                                                : name);
            toolBar->addAction(action);
        }
    }
    RefreshToolBar();
}

void MainWindow::RefreshToolBar() {
    if (!toolBar) return;
    for (QAction* action : toolBar->actions()) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (!ok || id <= 0) continue;
        const bool on = editor.GetCheck(id) == 1;
        action->setCheckable(true);
        if (action->isChecked() != on) action->setChecked(on);
    }
}

void MainWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    const int widths[3] = {90, 0, 285};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(FromView(res::String(i + 1)), bar);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
        } else {
            // Takes the rest; a long text is cut rather than widening the window.
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        bar->addPermanentWidget(label, widths[i] > 0 ? 0 : 1);
        panes[static_cast<size_t>(i)] = label;
    }
    middleText = panes[1]->text();
    // The panes are permanent, so the bar itself has no room for a message: a menu hint or a
    // confirmation shows in the stretching middle pane instead, and the pane's own text comes
    // back when it goes.
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        transientText = message;
        ShowMiddlePane();
    });
    // The mode stands beside the information it shapes, left of the credit line.
    modePane = new QLabel(bar);
    modePane->setObjectName(QStringLiteral("modePane"));
    modePane->setTextFormat(Qt::PlainText);
    modePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    modePane->setAlignment(Qt::AlignCenter);
    modePane->setFixedWidth(kModePaneWidth);
    bar->insertPermanentWidget(2, modePane, 0);
    RefreshModePane();
}

void MainWindow::BuildViewNames() {
    for (size_t i = 0; i < viewNames.size(); ++i) {
        auto* label = new QLabel(canvas);
        label->setObjectName(QStringLiteral("viewName%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        // Clicks and the wheel belong to the view underneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral(
            "QLabel { color: white; background: rgba(0, 0, 0, 110); padding: 1px 5px; }"));
        viewNames[i] = label;
    }
    PlaceViewNames();
}

QLabel* MainWindow::ViewName(int index) const {
    if (index < 0 || index >= static_cast<int>(viewNames.size())) return nullptr;
    return viewNames[static_cast<size_t>(index)];
}

void MainWindow::PlaceViewNames() {
    if (!canvas || !viewNames[0]) return;
    // Which model axes run right and up in each view (see the default view rotations); the top
    // left view shows the texture while Edit Texture is on.
    const char* names[4] = {state.editTextureMode != 0 ? "Texture (U/V)" : "Front (X/Z)",
                            "Top (X/Y)", "Side (Y/Z)", "3D"};
    const int w = canvas->width() / 2, h = canvas->height() / 2;
    for (size_t i = 0; i < viewNames.size(); ++i) {
        QLabel* label = viewNames[i];
        const QString text = QString::fromLatin1(names[i]);
        if (label->text() != text) {
            label->setText(text);
            label->adjustSize();
        }
        // The top corner of the view the axis glyphs leave free: the top right one, but in the
        // top-right view, whose glyphs are there, the top left one.
        const int right = (i % 2 == 0 ? w : canvas->width()) - 4;
        const int top = (i < 2 ? 0 : h + 1) + 4;
        label->move(i == TopRight ? w + 1 + 4 : right - label->width(), top);
        label->show();
    }
}

void MainWindow::ShowMiddlePane() {
    if (panes[1]) panes[1]->setText(transientText.isEmpty() ? middleText : transientText);
}

void MainWindow::RefreshModePane() {
    RefreshToolBar();
    if (!modePane) return;
    const QString mode = QString::fromStdString(ModeName(state));
    if (modePane->text() != mode) modePane->setText(mode);
    PlaceViewNames();
}

std::string MainWindow::ToolkitVersion() const { return qVersion(); }

void MainWindow::ShowReference(const std::string& title, const std::string& text) {
    QDialog* dialog = MakeReferenceDialog(this, title, text);
    dialog->exec();
    delete dialog;
    MakeCanvasCurrent();
}

void MainWindow::ShowStatusMessage(const std::string& text) {
    statusBar()->showMessage(DecodeName(text), 4000);
}

void MainWindow::RefreshChecks(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (!ok || id <= 0) continue;
        const int check = editor.GetCheck(id);
        action->setCheckable(check >= 0);
        action->setChecked(check == 1);
        if (const int enabled = editor.GetEnabled(id); enabled >= 0)
            action->setEnabled(enabled == 1);
    }
}

void MainWindow::Command(int id) {
    MakeCanvasCurrent();
    if (id >= res::ID_RECENT_FILE_1 && id < res::ID_RECENT_FILE_1 + res::kRecentFileCount)
        OpenRecent(id - res::ID_RECENT_FILE_1);
    else
        editor.OnCommand(id);
    RefreshTitle();
    RefreshModePane();
}

void MainWindow::RefreshTitle() {
    if (state.Modified() != titleModified) UpdateTitle(editor.Context());
}

bool MainWindow::OpenFile(const std::string& path) {
    MakeCanvasCurrent();
    if (!ConfirmDiscard(editor.Context())) return false;
    MakeCanvasCurrent();
    // A dropped or recent file of another format comes in as the Import dialog last took it.
    const std::optional<FileUpAxis> up = RememberedUpAxis(LowerExtension(path));
    const bool opened = OpenAnyFile(editor.Context(), path,
                                    !up                     ? formats::UpAxis::kDefault
                                    : *up == FileUpAxis::Z ? formats::UpAxis::kZ
                                                           : formats::UpAxis::kY);
    RefreshTitle();
    return opened;
}

void MainWindow::OpenWhenIdle(const std::string& path, std::function<void(bool)> done) {
    // Closed (Exit chosen while the file waited): it is not opened in a window that is going.
    if (!isVisible()) {
        if (done) done(false);
        return;
    }
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || capture ||
        LongWorkRunning()) {
        QTimer::singleShot(200, this, [this, path, done] { OpenWhenIdle(path, done); });
        return;
    }
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    const bool opened = OpenFile(path);
    if (done) done(opened);
}

void MainWindow::LoadTexture(const std::string& path) {
    MakeCanvasCurrent();
    LoadTextureFile(editor.Context(), path);
    RefreshTitle();
}

QStringList MainWindow::RecentFileList() const { return RecentFiles().List(); }

void MainWindow::NoteRecentFile(const std::string& path) {
    RecentFiles().Note(path);
    RebuildRecentMenu();
}

void MainWindow::RebuildRecentMenu() {
    const QStringList list = RecentFileList();
    QMenu* submenu = nullptr;
    for (int i = 0; i < res::kRecentFileCount; ++i) {
        QAction* action = CommandAction(res::ID_RECENT_FILE_1 + i);
        if (!action) continue;
        if (!submenu) submenu = qobject_cast<QMenu*>(action->parent());
        const bool used = i < list.size();
        action->setVisible(used);
        if (used) {
            QString label = list[i];
            action->setText(QStringLiteral("&%1 ").arg(i + 1) +
                            label.replace(QLatin1Char('&'), QLatin1String("&&")));
        }
    }
    if (submenu) submenu->setEnabled(!list.isEmpty());
}

void MainWindow::OpenRecent(int index) {
    const QStringList list = RecentFileList();
    if (index < 0 || index >= list.size()) return;
    const QString name = list[index];
    if (!QFileInfo::exists(name)) {
        RecentFiles().Remove(index);
        RebuildRecentMenu();
        MessageBox("The file " + QFile::encodeName(name).toStdString() +
                       " no longer exists. It was removed from the recent files.",
                   std::string(res::kProductName), MB_ICONEXCLAMATION_);
        return;
    }
    OpenFile(QFile::encodeName(name).toStdString());
}

void MainWindow::Tick() {
    // X11 does not repeat a held Ctrl or Shift: renew the countdown while the key is still down.
    if (state.ctrlHeldTicks > 0 || state.shiftHeldTicks > 0) {
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        if (state.ctrlHeldTicks > 0 && held.testFlag(Qt::ControlModifier))
            state.ctrlHeldTicks = kHeldTicks;
        if (state.shiftHeldTicks > 0 && held.testFlag(Qt::ShiftModifier))
            state.shiftHeldTicks = kHeldTicks;
    }
    // A tick whose frame would repeat the picture already shown skips the drawing, so an idle
    // editor with a large model leaves the event loop free.
    if (editor.OnTimer() && canvas && editor.FrameWouldChange()) canvas->update();
    RefreshTitle();
    RefreshModePane();
    if (!LongWorkRunning()) Autosave();
}

void MainWindow::AttachRecovery(RecoveryStore* store) {
    recovery = store;
    autosave.Start(state.documentRevision);
}

void MainWindow::Autosave() {
    if (!recovery) return;
    const bool busy = capture || state.dragging != 0 || state.rectSelecting != 0;
    switch (autosave.Tick(state.documentRevision, state.Modified(), busy)) {
        case AutosavePolicy::Action::None:
            break;
        case AutosavePolicy::Action::Remove:
            recovery->Remove();
            break;
        case AutosavePolicy::Action::Write:
            if (recovery->Write(editor.Context())) {
                autosave.Written(state.documentRevision);
                ShowAutosaveFailure(false);
            } else {
                autosave.WriteFailed();
                ShowAutosaveFailure(true);
            }
            break;
    }
}

void MainWindow::ShowAutosaveFailure(bool failed) {
    if (!failed) {
        if (autosaveWarning) autosaveWarning->hide();
        return;
    }
    const QString folder = QDir::toNativeSeparators(recovery->Folder());
    if (!autosaveWarning) {
        autosaveWarning = new QLabel(this);
        autosaveWarning->setObjectName(QStringLiteral("autosaveWarning"));
        statusBar()->addPermanentWidget(autosaveWarning);
    }
    autosaveWarning->setText(QStringLiteral("Autosave failed: save your work"));
    autosaveWarning->setToolTip(QStringLiteral("No recovery copy can be written to %1: %2")
                                    .arg(folder, recovery->LastError()));
    autosaveWarning->show();
    if (autosaveWarned) return;
    autosaveWarned = true;
    // Once per session, and not from inside the frame timer.
    const std::string text = QStringLiteral(
                                 "Unsaved changes cannot be copied for recovery into %1 (%2).\n"
                                 "If the editor ends unexpectedly, they are lost: save your work.")
                                 .arg(folder, recovery->LastError())
                                 .toStdString();
    QTimer::singleShot(0, this, [this, text] {
        MessageBox(text, std::string(res::kProductName), MB_ICONEXCLAMATION_);
    });
}

void MainWindow::OfferRecovery() {
    if (!recovery) return;
    std::vector<RecoveryStore::Orphan> orphans = recovery->FindOrphans();
    bool recovered = false;
    for (RecoveryStore::Orphan& o : orphans) {
        if (recovered) {
            RecoveryStore::Release(o);  // offered again at the next start
            continue;
        }
        std::string name = !o.originalName.empty()   ? o.originalName
                           : !o.importedName.empty() ? o.importedName
                                                     : std::string("Untitled");
        QMessageBox box(
            QMessageBox::Question, FromView(res::kProductName),
            QStringLiteral("Recover unsaved changes to %1 from %2?")
                .arg(DecodeName(name),
                     QLocale::system().toString(o.written.toLocalTime(), QLocale::ShortFormat)),
            QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* recover = box.addButton(QStringLiteral("Recover"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(QMessageBox::Discard);
        box.setDefaultButton(recover);
        box.exec();
        MakeCanvasCurrent();
        if (box.clickedButton() == discard) {
            recovery->Delete(o);
        } else if (box.clickedButton() == recover) {
            const std::string copy = QFile::encodeName(o.copy).toStdString();
            if (RecoverDocument(editor.Context(), copy, o.originalName, o.importedName)) {
                // Our own copy first, then the old one goes: a crash in between loses nothing.
                if (recovery->Write(editor.Context())) {
                    autosave.Written(state.documentRevision);
                    recovery->Delete(o);
                } else {
                    ShowAutosaveFailure(true);
                    RecoveryStore::Release(o);
                }
                recovered = true;
            } else {
                const QString aside = recovery->KeepAside(o);
                MessageBox("The recovery file could not be read. It was kept as " +
                               QFile::encodeName(aside).toStdString() + ".",
                           std::string(res::kProductName), MB_ICONEXCLAMATION_);
            }
        } else {
            RecoveryStore::Release(o);  // closed without an answer: asked again next time
        }
    }
    RefreshTitle();
    // Keys go to the window again, also where no window manager hands the focus back.
    if (!orphans.empty()) activateWindow();
}

void MainWindow::MakeCanvasCurrent() {
    if (canvas && canvas->Initialised()) canvas->makeCurrent();
}

void MainWindow::CanvasCreated() { editor.OnCreate(); }

void MainWindow::CanvasResized(int width, int height) {
    // The status bar's height is part of the client area the editor was designed with; the
    // views then fill exactly the canvas.
    editor.OnSize(isMaximized() ? kSizeMaximized : kSizeRestored, width,
                  height + state.statusBarHeight);
    ClearSurface();
    PlaceViewNames();
}

void MainWindow::CanvasPaint() { editor.repaint(); }

void MainWindow::LeftDown(QPoint p) {
    if (capture) DropCapture();  // the release of an earlier press never arrived
    // The editor expects the cursor to have moved to the click point first.
    if (!haveLastMove || p != lastMove) Move(p, true);
    editor.OnLButtonDown(p.x(), p.y());
    RefreshTitle();
}

void MainWindow::LeftUp() {
    editor.OnLButtonUp();
    RefreshTitle();
}

void MainWindow::RightUp(QPoint p) { editor.OnRButtonUp(p.x(), p.y()); }

void MainWindow::Move(QPoint p, bool leftHeld) {
    if (capture && !leftHeld) DropCapture();
    haveLastMove = true;
    lastMove = p;
    editor.OnMouseMove(p.x(), p.y());
}

void MainWindow::DropCapture() {
    if (capture) editor.OnLButtonUp();
    capture = false;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    const int vk = VirtualKeyFromQt(event->key(), event->modifiers(), event->nativeScanCode(), xcb);
    if (vk == 0) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    editor.OnKeyDown(vk);  // auto-repeats too, as held keys repeat on Windows
    RefreshTitle();
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    const int vk = VirtualKeyFromQt(event->key(), event->modifiers(), event->nativeScanCode(), xcb);
    if (vk == 0) {
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    // X11 sends a release before every repeated press; only the real release counts.
    if (!event->isAutoRepeat()) editor.OnKeyUp(vk);
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) DropCapture();
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Exit has asked already; the close box asks here.
    if (!closeConfirmed) {
        MakeCanvasCurrent();
        const bool go = ConfirmDiscard(editor.Context());
        RefreshTitle();
        if (!go) {
            event->ignore();
            return;
        }
    }
    if (timer) timer->stop();
    // A clean end: the unsaved changes were saved or deliberately discarded.
    if (recovery) recovery->Remove();
    autosave.Removed();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    const std::string name = QFile::encodeName(path).toStdString();
    // The drag source waits for the drop to end: the questions come after it.
    QTimer::singleShot(0, this, [this, path, name] {
        activateWindow();
        if (IsImageFile(path))
            LoadTexture(name);
        else
            OpenFile(name);
    });
}

// ---- FrameHost ----

bool MainWindow::RunLongWork(const std::string& label, bool cancellable,
                             const std::function<bool(const ProgressReport&)>& work) {
    const bool result = RunWithProgress(this, QString::fromStdString(label), cancellable, work);
    // The dialog may have drawn with a context of its own.
    MakeCanvasCurrent();
    return result;
}

int MainWindow::MessageBox(const std::string& text, const std::string& caption, int style) {
    const int result = ShowMessageBox(this, text, caption, style);
    MakeCanvasCurrent();
    return result;
}

std::optional<std::string> MainWindow::FileDialog(const FileDialogSpec& spec) {
    auto path = RunFileDialog(this, spec, RecentFiles().LastFolder());
    if (path) RecentFiles().NoteChosen(*path);
    MakeCanvasCurrent();
    return path;
}

std::optional<FileChoice> MainWindow::FileDialogWithUpAxis(const FileDialogSpec& spec) {
    auto choice = RunFileDialogWithUpAxis(this, spec, RecentFiles().LastFolder());
    if (choice) RecentFiles().NoteChosen(choice->path);
    MakeCanvasCurrent();
    return choice;
}

int MainWindow::AskSaveChanges(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), DecodeName(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    MakeCanvasCurrent();
    if (answer == QMessageBox::Save) return IDYES_;
    if (answer == QMessageBox::Discard) return IDNO_;
    return IDCANCEL_;
}

int MainWindow::RunDialog(DialogLogic& dialog) {
    const int result = RunTemplateDialog(this, dialog);
    MakeCanvasCurrent();
    return result;
}

void MainWindow::SetPaneText(int pane, const std::string& text) {
    if (pane < 0 || pane >= static_cast<int>(panes.size()) || !panes[static_cast<size_t>(pane)])
        return;
    if (pane == 1) {
        middleText = QString::fromStdString(text);
        ShowMiddlePane();
        return;
    }
    panes[static_cast<size_t>(pane)]->setText(QString::fromStdString(text));
}

void MainWindow::SetMenuText(int commandId, const std::string& text) {
    QAction* action = CommandAction(commandId);
    if (!action) return;
    // Labels are file names here: an '&' is part of the name, not a mnemonic.
    action->setText(QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void MainWindow::SetTitle(const std::string& title) {
    titleModified = state.Modified();
    // "[*]" is Qt's modified-marker placeholder; a file name may contain it literally.
    setWindowTitle(
        QString::fromStdString(title).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

void MainWindow::Close() {
    closeConfirmed = true;
    close();
    closeConfirmed = false;
}

void MainWindow::ShowViewContextMenu(int viewIndex, int x, int y) {
    QMenu* menu = ViewSubmenu(viewIndex);
    if (!menu || !canvas) return;
    const qreal dpr = canvas->devicePixelRatioF();
    menu->exec(canvas->mapToGlobal(QPointF(x / dpr, y / dpr)).toPoint());
    MakeCanvasCurrent();
}

// ---- inspection ----

QAction* MainWindow::CommandAction(int id) const {
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

QMenu* MainWindow::ViewSubmenu(int viewIndex) const {
    // The View menu by its name: other menus come and go before it.
    const std::vector<res::MenuItem>& bar = res::MainMenu();
    size_t view = 0;
    while (view < bar.size() && bar[view].label != "&View") ++view;
    if (view >= topMenus.size() || viewIndex < 0) return nullptr;
    int n = 0;
    for (QAction* a : topMenus[view]->actions()) {
        if (!a->menu()) continue;
        if (n++ == viewIndex) return a->menu();
    }
    return nullptr;
}

QLabel* MainWindow::Pane(int pane) const {
    if (pane < 0 || pane >= static_cast<int>(panes.size())) return nullptr;
    return panes[static_cast<size_t>(pane)];
}
