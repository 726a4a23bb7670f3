#pragma once

#include <QMainWindow>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSurfaceFormat>
#include <array>
#include <map>

#include "app/editor_win.h"
#include "platform/recovery.h"
#include "platform/autosave.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class MainWindow;

// The GL format of the drawing surface: compatibility profile, double-buffered, 24-bit depth,
// 8-bit stencil and alpha.
QSurfaceFormat CanvasFormat();

// The drawing surface. It fills exactly the area above the status bar; its pixels are the
// frame's client coordinates (x right, y down).
class GLCanvas : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit GLCanvas(MainWindow& frame);
    bool Initialised() const { return initialised; }

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QPoint ClientPoint(const QPointF& position) const;

    MainWindow& frame;
    bool initialised = false;
};

// The main frame: menu bar, accelerators, status bar, GL canvas and the 20 ms timer. Every
// window event goes to CEditorWin, and the editor's requests to the window system come back
// through FrameHost.
class MainWindow : public QMainWindow, public FrameHost {
    Q_OBJECT
  public:
    MainWindow(EditorState& state, CKestruneWindow& engine);
    ~MainWindow() override;

    CEditorWin& Editor() { return editor; }
    EditorState& State() { return state; }
    // Menu, accelerators, status bar, canvas, icon and the frame timer. Once, after
    // Editor().Construct().
    void CreateFrame();
    // Fills the screen's work area and shows maximised, as the frame opens at start-up.
    void ShowMaximisedOnScreen();

    // Opens a model file (any format the editor reads) as the document, after asking about
    // unsaved changes: for a dropped file, a recent file, or one handed over by a second start.
    bool OpenFile(const std::string& path);
    // OpenFile once no modal dialog, menu or drag is in the way (a file handed over by a second
    // start can arrive at any moment); the window comes to the front first. `done` learns
    // whether the file was opened.
    void OpenWhenIdle(const std::string& path, std::function<void(bool)> done = {});
    // A dropped image goes to the texture table, as Load Texture does.
    void LoadTexture(const std::string& path);
    // Autosave into `store` (not owned) from now on. Null: no autosave.
    void AttachRecovery(RecoveryStore* store);
    // When the copies are made; tests give it their own clock.
    AutosavePolicy& Autosaving() { return autosave; }
    // Offers every copy left by an instance that is gone, newest first, until one is recovered.
    void OfferRecovery();
    // The files in the Recent Files submenu, newest first.
    QStringList RecentFileList() const;

    // FrameHost
    int MessageBox(const std::string& text, const std::string& caption, int style) override;
    bool RunLongWork(const std::string& label, bool cancellable,
                     const std::function<bool(const ProgressReport&)>& work) override;
    std::optional<std::string> FileDialog(const FileDialogSpec& spec) override;
    std::optional<FileChoice> FileDialogWithUpAxis(const FileDialogSpec& spec) override;
    int RunDialog(DialogLogic& dialog) override;
    void SetPaneText(int pane, const std::string& text) override;
    void SetMenuText(int commandId, const std::string& text) override;
    void SetTitle(const std::string& title) override;
    void Close() override;
    bool HasCapture() const override { return capture; }
    void SetCapture() override { capture = true; }
    void ReleaseCapture() override { capture = false; }
    void ShowViewContextMenu(int viewIndex, int x, int y) override;
    void NoteRecentFile(const std::string& path) override;
    int AskSaveChanges(const std::string& text, const std::string& caption) override;
    std::string ToolkitVersion() const override;
    void ShowStatusMessage(const std::string& text) override;
    void ShowReference(const std::string& title, const std::string& text) override;

    // The parts of the frame, for the start-up check and for tests that look at the window.
    QAction* CommandAction(int id) const;
    QMenu* ViewSubmenu(int viewIndex) const;
    QLabel* Pane(int pane) const;
    // The pane that names the current mode.
    QLabel* ModePane() const { return modePane; }
    QToolBar* ToolBar() const { return toolBar; }
    // The name in the corner of view `index` (0 top left .. 3 bottom right).
    QLabel* ViewName(int index) const;
    GLCanvas* Canvas() const { return canvas; }
    QTimer* FrameTimer() const { return timer; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    friend class GLCanvas;

    void BuildMenu(QMenu* menu, const std::vector<res::MenuItem>& items);
    void BuildAccelerators();
    void BuildStatusBar();
    void RefreshChecks(QMenu* menu);
    void Command(int id);
    void Tick();
    // The title follows the modified state, whatever changed it.
    void RefreshTitle();
    void RefreshModePane();
    void BuildToolBar();
    void RefreshToolBar();
    void ShowMiddlePane();
    void BuildViewNames();
    void PlaceViewNames();
    void Autosave();
    // A copy failed (or succeeded again): the status bar says so until one succeeds.
    void ShowAutosaveFailure(bool failed);
    void RebuildRecentMenu();
    void OpenRecent(int index);
    // Keeps the canvas context current for handlers that touch GL (textures), also after a
    // modal loop in which Qt drew with its own context.
    void MakeCanvasCurrent();

    // Canvas events, in client pixels.
    void CanvasCreated();
    void CanvasResized(int width, int height);
    void CanvasPaint();
    void LeftDown(QPoint p);
    void LeftUp();
    void RightUp(QPoint p);
    void Move(QPoint p, bool leftHeld);
    void DropCapture();

    EditorState& state;
    CEditorWin editor;
    GLCanvas* canvas = nullptr;
    QTimer* timer = nullptr;
    std::array<QLabel*, 3> panes{};
    QLabel* modePane = nullptr;
    QToolBar* toolBar = nullptr;
    std::array<QLabel*, 4> viewNames{};
    // The middle pane's own text, shown again once a hint or confirmation goes away.
    QString middleText;
    QString transientText;
    std::vector<QMenu*> topMenus;
    std::map<int, QAction*> actions;
    bool capture = false;
    bool haveLastMove = false;
    QPoint lastMove;
    // Set while Exit closes the window after its own question.
    bool closeConfirmed = false;
    bool titleModified = false;
    RecoveryStore* recovery = nullptr;
    AutosavePolicy autosave{AutosaveIntervalMs()};
    QLabel* autosaveWarning = nullptr;
    bool autosaveWarned = false;
};
