#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/turned_copy.h"
#include "model/model.h"

// Per-element state codes.
enum ElementState : int32_t {
    Normal = 0,
    Highlighted = 1,
    Selected = 2,
    SelectedHighlighted = 3,
    Hidden = 4,
};
inline bool IsSelected(int32_t s) { return s == Selected || s == SelectedHighlighted; }

enum ViewportIndex : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, Window = 4 };

enum RenderMode : int32_t { Wireframe = 0, Flat = 1, Texture = 2 };

struct ViewportState {
    uint8_t showPoints = 0;
    uint8_t showTriangles = 0;
    float zoom = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    Vec3 cursorView;
    Vec3 cursorModel;
    Vec3 pan;
    Vec3 rotation;
    int32_t renderMode = Wireframe;
};

inline constexpr int kUndoSlots = 20;
inline constexpr size_t kPointStateCapacity = 1000;
inline constexpr size_t kTriangleStateCapacity = 3000;

// One array of an undo step, cut into fixed-size byte chunks. A chunk that did not change
// between neighbouring steps is one shared object (see undo.cpp), so a step costs memory only
// for what changed.
struct UndoChunk;
struct UndoArray {
    size_t count = 0;  // elements
    std::vector<std::shared_ptr<const UndoChunk>> chunks;
};

// What Undo and Redo bring back: the working model, both state arrays as they stood, and the
// document revision of that model. The display copy is rebuilt from the working model.
struct UndoSnapshot {
    UndoArray points;
    UndoArray triangles;
    UndoArray pointState;
    UndoArray triangleState;
    Vec3 pivot;
    uint64_t revision = 0;
};

struct UndoHistory {
    // Index of the step Undo brings back next; -1 when there is none. Steps 0 .. undoTop are
    // what Undo brings back, oldest first. Once an Undo has run, step undoTop + 1 is the one the
    // model was last brought back to, and the steps above it are what Redo brings back.
    int32_t undoTop = -1;
    std::vector<UndoSnapshot> snapshots;
    // Bytes held by the chunks of all steps, shared ones counted once; the chunks keep it current.
    std::shared_ptr<size_t> chunkBytes = std::make_shared<size_t>(0);
    // Oldest steps are dropped while the history holds more than this (0: a quarter of the
    // machine's physical memory). The newest undo step always stays.
    size_t memoryLimit = 0;
    // Steps dropped for memory since the frame last told the user.
    uint32_t droppedForMemory = 0;
};

// What PrepareFrame (prepare_frame.h) keeps between its runs and leaves for the next frame.
struct PreparedFrame {
    TurnedCopy turned;             // makes the turned copy with only the moved points turned
    uint64_t workingDigest = 0;    // the working model as last prepared
    uint64_t displaySource = 0;    // the working model and the turn the copy was made from
    uint64_t displayDigest = 0;    // the copy as made: one changed since is made again
    uint64_t displayMade = 0;      // how many times the copy was made
};

// Where Transform and the tools turn and scale about.
enum class TransformPivot : int32_t { SelectionCentre = 0, ModelOrigin = 1 };

// The values of Transform...: moved, turned about X, Y, Z (degrees, in that order) and scaled.
struct TransformValues {
    Vec3 move;
    Vec3 rotate;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    TransformPivot pivot = TransformPivot::SelectionCentre;
};

// The tool the left button works with in the views. Move is the described behaviour of the
// views; Add Points and Add Triangles stay the modes they were and work like Move besides.
enum class Tool : int32_t { Select = 0, Move = 1, Rotate = 2, Scale = 3 };
// What a click or a rectangle of the Select tool takes.
enum class SelectElements : int32_t { Points = 0, Triangles = 1 };

// A left-button drag of the Select, Rotate or Scale tool, from press to release.
struct ToolDrag {
    bool active = false;
    int32_t view = 0;
    Tool tool = Tool::Move;
    Vec3 anchor;  // the cursor on the view's plane at the press
    bool moved = false;  // the pointer left the click distance
    // Select: the states before the drag, and how it changes them.
    std::vector<int32_t> pointBase, triangleBase;
    int32_t operation = 0;
    // Rotate and Scale: the points, where they started, the pivot and whether a step was taken.
    std::vector<int> indices;
    std::vector<Vec3> start;
    Vec3 pivot;
    double angle = 0.0;     // Rotate: the turn so far, unwrapped, in degrees
    double lastRaw = 0.0;   // Rotate: the pointer's direction from the pivot at the last move
    bool stepTaken = false;
    // The rectangle in the view's plane while a Select drag draws one.
    bool rectangle = false;
    Vec3 rectA, rectB;
};

// The application-wide state block. main() creates one; tests make fresh ones.
struct EditorState {
    CKestruneModel workingModel;
    CKestruneModel displayModel;
    Vec3 displayRotation;
    // Index-parallel to workingModel; they grow with the model (never below 1000 / 3000 entries).
    std::vector<int32_t> pointState = std::vector<int32_t>(kPointStateCapacity, Normal);
    std::vector<int32_t> triangleState = std::vector<int32_t>(kTriangleStateCapacity, Normal);
    UndoHistory undo;
    std::array<ViewportState, 5> viewports{};
    int32_t repaintTicks = 0;
    int32_t ctrlHeldTicks = 0;
    int32_t shiftHeldTicks = 0;
    uint8_t rectSelecting = 0;
    uint8_t dragging = 0;
    Vec3 rectAnchor;
    Vec3 rectCornerA;
    Vec3 rectCornerB;
    int32_t addPointsMode = 0;
    int32_t addTrianglesMode = 0;
    int32_t pendingCorners[3] = {0, 0, 0};
    int32_t pendingCornerCount = 0;
    int32_t checkMeshesMode = 0;
    int32_t checkedGroup = 0;
    int32_t editTextureMode = 0;
    float savedZoom = 0.0f;
    Tool activeTool = Tool::Move;
    SelectElements selectElements = SelectElements::Points;
    ToolDrag toolDrag;
    // Where the Rotate and Scale tools turn and scale about.
    TransformPivot toolPivot = TransformPivot::SelectionCentre;
    // What Transform... showed last, offered again next time.
    TransformValues lastTransform;
    std::string currentFileName;
    // The imported file's own name (no folder) while the document came from an import and has
    // not been saved yet; empty otherwise. Such a document has no currentFileName.
    std::string importedName;
    // Which version of the document the working model and texture names are. Every change to
    // what a Save writes takes a fresh number (MarkChanged); Undo and Redo bring back the number
    // of the version they restore. The document is modified while it is not the saved version.
    uint64_t documentRevision = 0;
    uint64_t savedRevision = 0;
    uint64_t nextRevision = 1;
    std::string osName;
    int32_t statusBarHeight = 17;
    // Counts document replacements (New, Open, Import, ...): what the renderer kept for the old
    // model is dropped when this changes.
    uint64_t documentGeneration = 0;
    // A document came in before the drawing area had a size: the first size frames it.
    bool frameWhenSized = false;
    PreparedFrame prepared;

    const Vec3 colourWhite{1.0f, 1.0f, 1.0f};
    const Vec3 colourGrey{0.7f, 0.7f, 0.7f};
    const Vec3 colourBlack{0.0f, 0.0f, 0.0f};

    // Grows the state arrays to cover the working model; new entries are Normal.
    void GrowStates() {
        const size_t p = static_cast<size_t>(workingModel.Point_Get_Count());
        const size_t t = static_cast<size_t>(workingModel.Triangle_Get_Count());
        if (pointState.size() < p) pointState.resize(p, Normal);
        if (triangleState.size() < t) triangleState.resize(t, Normal);
    }
    void MarkChanged() { documentRevision = nextRevision++; }
    void MarkSaved() { savedRevision = documentRevision; }
    bool Modified() const { return documentRevision != savedRevision; }
    bool CtrlHeld() const { return ctrlHeldTicks > 0; }
    bool ShiftHeld() const { return shiftHeldTicks > 0; }
};

// Cursor tracking of the main frame (its lastCursor, cursorDelta, dragTotal, activeViewport).
struct FrameCursor {
    Vec3 lastCursor;
    Vec3 cursorDelta;
    Vec3 dragTotal;
    int32_t activeViewport = 0;
    // The view a middle-button drag turns or pans; -1 when the middle button is up.
    int32_t navigateView = -1;
    // The cursor was last seen over the drawing area (zoom keys then zoom towards it).
    bool overView = false;
};
