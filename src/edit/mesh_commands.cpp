/*
 * Implements the Mesh menu commands. Each command copies the working model, runs one model
 * operation on the copy and reads the returned MeshChange. A count of zero only puts a message in
 * the status bar and changes nothing. Otherwise Commit pushes an undo snapshot, maps the old point
 * and triangle states onto the new element order, and swaps in the copy; the command then reports
 * what it did. The distance dialog feeds Weld by Distance and Extrude Faces through AskDistance,
 * which parses the typed text with ReadDistance.
 */
#include "edit/mesh_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/undo.h"
#include "model/mesh_ops.h"

namespace {

using res::MeshText;

constexpr int kRepaintNow = 50;
// Initial field text of the two distance dialogs, parsed like anything the user types.
constexpr const char* kDefaultWeldDistance = "0.0001";
constexpr const char* kDefaultExtrudeDistance = "1.0";

// What a state entry of an element the operation made becomes.
enum class NewState { LikeOrigin, Selected, Normal };

// The shortest text that reads back as the same float: "0.0001", not its double expansion.
std::string Number(float v) {
    // std::to_chars without a precision gives the shortest form that round-trips to the same
    // float; "?" appears only if the buffer is too small.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// A status text from the resources with its blanks filled in.
std::string Text(MeshText which, std::initializer_list<std::pair<std::string_view, std::string>> fills = {}) {
    std::string text(res::MeshString(which));
    // Every occurrence of each key is replaced. The search restarts after the inserted value, so a
    // value that contains its own key is not expanded again.
    for (const auto& [key, value] : fills)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

// Indices whose state has the selected bit, read only up to the smaller of the element count and
// the state vector's length, so a short state vector is never overrun.
std::vector<int> SelectedOf(const std::vector<int32_t>& states, size_t count) {
    std::vector<int> out;
    for (size_t k = 0; k < std::min(count, states.size()); ++k)
        if (IsSelected(states[k])) out.push_back(static_cast<int>(k));
    return out;
}
std::vector<int> SelectedPoints(const EditorState& s) { return SelectedOf(s.pointState, s.workingModel.points.size()); }
std::vector<int> SelectedTriangles(const EditorState& s) {
    return SelectedOf(s.triangleState, s.workingModel.triangles.size());
}
std::vector<int> AllOf(size_t count) {
    std::vector<int> out(count);
    for (size_t k = 0; k < count; ++k) out[k] = static_cast<int>(k);
    return out;
}

// The selected points and the corners of the selected triangles, ascending, each once.
std::vector<int> SelectionPoints(const EditorState& s) {
    // A flag per point rather than a sorted merge: a point that is both selected and a triangle
    // corner is listed once, and reading the flags in order gives ascending indices.
    std::vector<char> in(s.workingModel.points.size(), 0);
    for (int p : SelectedPoints(s)) in[static_cast<size_t>(p)] = 1;
    for (int t : SelectedTriangles(s))
        for (int32_t p : s.workingModel.triangles[static_cast<size_t>(t)].point_index)
            if (p >= 0 && static_cast<size_t>(p) < in.size()) in[static_cast<size_t>(p)] = 1;
    std::vector<int> out;
    for (size_t k = 0; k < in.size(); ++k)
        if (in[k]) out.push_back(static_cast<int>(k));
    return out;
}

// Builds the new state vector. Slot i takes the old state of element from[i]; a negative or
// out-of-range source counts as Normal. Elements at or after firstNew instead follow `made`.
// Example: from = {0, 2, -1}, firstNew = 2, made = Selected gives {old[0], old[2], Selected}. The
// vector is padded with Normal up to capacity.
std::vector<int32_t> CarryStates(const std::vector<int32_t>& old, const std::vector<int32_t>& from,
                                 size_t firstNew, NewState made, size_t capacity) {
    std::vector<int32_t> out(std::max(capacity, from.size()), Normal);
    for (size_t i = 0; i < from.size(); ++i) {
        const int32_t f = from[i];
        const int32_t origin = f >= 0 && static_cast<size_t>(f) < old.size() ? old[static_cast<size_t>(f)] : Normal;
        if (i < firstNew)
            out[i] = origin;
        else
            out[i] = made == NewState::LikeOrigin ? origin : made == NewState::Selected ? Selected : Normal;
    }
    return out;
}

// Puts `result` in place of the working model as one undo step, the states carried along.
void Commit(EditorContext& ctx, CKestruneModel&& result, const MeshChange& change, NewState points,
            NewState triangles) {
    EditorState& s = ctx.state;
    // The snapshot is taken first, so undo restores the model and states as they were before this
    // step.
    PushUndoSnapshot(s);
    // The new states are computed from the old state vectors, before they and the model are
    // replaced.
    s.pointState = CarryStates(s.pointState, change.pointFrom, change.firstNewPoint, points, kPointStateCapacity);
    s.triangleState =
        CarryStates(s.triangleState, change.triangleFrom, change.firstNewTriangle, triangles, kTriangleStateCapacity);
    s.workingModel = std::move(result);
    s.displayModel = s.workingModel;
    s.GrowStates();
    // Picks for a new triangle named points by their old numbers.
    s.pendingCornerCount = 0;
    s.MarkChanged();
}

void Say(EditorContext& ctx, const std::string& text) {
    // Forces a prompt repaint so the message and any model change appear together.
    ctx.state.repaintTicks = kRepaintNow;
    ctx.host.ShowStatusMessage(text);
}

std::optional<float> AskDistance(EditorContext& ctx, const res::DialogTemplate& dialogTemplate,
                                 const char* initial) {
    CEditor_DistanceDialog dialog(dialogTemplate, initial);
    // Cancel returns nothing silently. OK with unreadable text returns nothing too, but with a
    // message.
    if (ctx.host.RunDialog(dialog) != IDOK_) return std::nullopt;
    if (!dialog.value) Say(ctx, Text(MeshText::NotADistance));
    return dialog.value;
}

void WeldSelected(EditorContext& ctx) {
    CKestruneModel work = ctx.state.workingModel;
    const MeshChange change = Mesh_Weld_Points(work, SelectedPoints(ctx.state));
    // Only the counts from Mesh_Weld_Points are shown, so a zero count alone decides the "needs
    // two" message. The success text reports count + 1 points, one more than the count the
    // operation returned.
    if (change.count == 0) return Say(ctx, Text(MeshText::WeldNeedsTwo));
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, Text(MeshText::Welded, {{"{n}", std::to_string(change.count + 1)}}));
}

void WeldByDistance(EditorContext& ctx) {
    const std::optional<float> distance = AskDistance(ctx, res::WeldDistanceDialog(), kDefaultWeldDistance);
    if (!distance) return;
    // A negative distance is refused before the model is touched.
    if (*distance < 0.0f) return Say(ctx, Text(MeshText::NotADistance));
    EditorState& s = ctx.state;
    std::vector<int> points = SelectedPoints(s);
    // With no point selected, every point takes part.
    if (points.empty()) points = AllOf(s.workingModel.points.size());
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Weld_By_Distance(work, points, *distance);
    const std::string d = Number(*distance);
    if (change.count == 0) return Say(ctx, Text(MeshText::NoneWithinDistance, {{"{d}", d}}));
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, Text(MeshText::WeldedByDistance, {{"{n}", std::to_string(change.count)}, {"{d}", d}}));
}

void Mirror(EditorContext& ctx, int axis) {
    EditorState& s = ctx.state;
    std::vector<int> points = SelectionPoints(s);
    const bool whole = points.empty();
    // Mirror plane position on the chosen axis: 0 for the whole model, else the mean coordinate of
    // the selection's points. Example: x values 1, 3 and 8 give a plane at x = 4.
    double centre = 0.0;
    if (whole) {
        points = AllOf(s.workingModel.points.size());
    } else {
        for (int p : points) {
            const Vec3& v = s.workingModel.points[static_cast<size_t>(p)].position;
            centre += axis == 0 ? v.x : axis == 1 ? v.y : v.z;
        }
        centre /= static_cast<double>(points.size());
    }
    // Axis 0, 1 or 2 gives the letter X, Y or Z for the messages.
    const std::string name(1, static_cast<char>('X' + axis));
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Mirror(work, points, axis, static_cast<float>(centre));
    if (change.count == 0) return Say(ctx, Text(MeshText::MirroredModel, {{"{axis}", name}}));
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, whole ? Text(MeshText::MirroredModel, {{"{axis}", name}})
                   : Text(MeshText::MirroredSelection, {{"{n}", std::to_string(change.count)}, {"{axis}", name}}));
}

// The originals give up their selection to the copies.
void Deselect(std::vector<int32_t>& states, size_t before) {
    // AND with Highlighted keeps only that bit, so a selected original stays highlighted if it
    // was, but loses its selection.
    for (size_t k = 0; k < std::min(before, states.size()); ++k)
        if (IsSelected(states[k])) states[k] &= Highlighted;
}

void Duplicate(EditorContext& ctx) {
    EditorState& s = ctx.state;
    const std::vector<int> triangles = SelectedTriangles(s);
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Duplicate(work, SelectedPoints(s), triangles);
    if (change.count == 0) return Say(ctx, Text(MeshText::DuplicateNeedsSelection));
    // The copies are Selected through CarryStates, which also carries each original's own state.
    // The originals are then deselected so only the copies stay selected.
    Commit(ctx, std::move(work), change, NewState::Selected, NewState::Selected);
    Deselect(s.pointState, change.firstNewPoint);
    Deselect(s.triangleState, change.firstNewTriangle);
    Say(ctx, Text(MeshText::Duplicated,
                  {{"{n}", std::to_string(change.count)}, {"{m}", std::to_string(triangles.size())}}));
}

void ExtrudeFaces(EditorContext& ctx) {
    EditorState& s = ctx.state;
    const std::vector<int> faces = SelectedTriangles(s);
    // Checked before the dialog, so the user is not asked for a distance that cannot be used.
    if (faces.empty()) return Say(ctx, Text(MeshText::ExtrudeNeedsTriangles));
    const std::optional<float> distance = AskDistance(ctx, res::ExtrudeFacesDialog(), kDefaultExtrudeDistance);
    if (!distance) return;
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Extrude_Faces(work, faces, *distance);
    if (change.count == 0) return Say(ctx, Text(MeshText::ExtrudeNoDirection));
    Commit(ctx, std::move(work), change, NewState::Selected, NewState::Normal);
    // The selected points are those of the moved faces: the ones left at the base let go.
    std::vector<char> onFace(s.workingModel.points.size(), 0);
    // A face's corners after the operation mark the points that stay selected. A point that was
    // selected or lies on a face becomes Selected if on a face and Normal otherwise; all other
    // points keep their state.
    for (int t : faces)
        for (int32_t p : s.workingModel.triangles[static_cast<size_t>(t)].point_index) onFace[static_cast<size_t>(p)] = 1;
    for (size_t k = 0; k < onFace.size(); ++k)
        if (IsSelected(s.pointState[k]) || onFace[k]) s.pointState[k] = onFace[k] ? Selected : Normal;
    Say(ctx, Text(MeshText::Extruded, {{"{n}", std::to_string(change.count)}, {"{d}", Number(*distance)}}));
}

void Subdivide(EditorContext& ctx) {
    EditorState& s = ctx.state;
    const std::vector<int> triangles = SelectedTriangles(s);
    if (triangles.empty()) return Say(ctx, Text(MeshText::SubdivideNeedsTriangles));
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Subdivide(work, triangles);
    if (change.count == 0) return Say(ctx, Text(MeshText::SubdivideNeedsTriangles));
    // New points start Selected; each new triangle takes the state of the triangle it came from,
    // so pieces of a selected triangle stay selected.
    Commit(ctx, std::move(work), change, NewState::Selected, NewState::LikeOrigin);
    Say(ctx, Text(MeshText::Subdivided, {{"{n}", std::to_string(triangles.size())}}));
}

void MakeTriangleFromSelection(EditorContext& ctx) {
    EditorState& s = ctx.state;
    const std::vector<int> points = SelectedPoints(s);
    // Exactly three selected points, taken in ascending index order as the new triangle's corners.
    if (points.size() != 3) return Say(ctx, Text(MeshText::MakeTriangleNeedsThree));
    CKestruneModel work = s.workingModel;
    switch (Mesh_Make_Triangle(work, points[0], points[1], points[2])) {
        case MakeTriangle::Made: break;
        case MakeTriangle::OnOneLine: return Say(ctx, Text(MeshText::MakeTriangleOnOneLine));
        case MakeTriangle::Exists: return Say(ctx, Text(MeshText::MakeTriangleExists));
        case MakeTriangle::NotThreePoints: return Say(ctx, Text(MeshText::MakeTriangleNeedsThree));
    }
    // Mesh_Make_Triangle returns only an outcome, so the change is built here. Points map to
    // themselves and none is new; triangles map to themselves except the appended last one, whose
    // -1 source marks it new and makes it Selected.
    MeshChange change;
    for (size_t k = 0; k < work.points.size(); ++k) change.pointFrom.push_back(static_cast<int32_t>(k));
    for (size_t k = 0; k + 1 < work.triangles.size(); ++k) change.triangleFrom.push_back(static_cast<int32_t>(k));
    change.triangleFrom.push_back(-1);
    change.firstNewPoint = work.points.size();
    change.firstNewTriangle = work.triangles.size() - 1;
    // Index of the new triangle, read before the move: with 10 triangles after the operation, the
    // message names triangle 9.
    const size_t made = change.firstNewTriangle;
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Selected);
    Say(ctx, Text(MeshText::MadeTriangle, {{"{n}", std::to_string(made)}}));
}

// The selected triangles, or all of them when none is selected.
std::vector<int> TrianglesToTurn(const EditorState& s) {
    std::vector<int> triangles = SelectedTriangles(s);
    return triangles.empty() ? AllOf(s.workingModel.triangles.size()) : triangles;
}

// An identity mapping with no new elements, for operations that keep every element in place.
// Commit then leaves all states as they were.
MeshChange SameOrder(const CKestruneModel& m) {
    MeshChange c;
    c.pointFrom.resize(m.points.size());
    for (size_t k = 0; k < m.points.size(); ++k) c.pointFrom[k] = static_cast<int32_t>(k);
    c.triangleFrom.resize(m.triangles.size());
    for (size_t k = 0; k < m.triangles.size(); ++k) c.triangleFrom[k] = static_cast<int32_t>(k);
    c.firstNewPoint = m.points.size();
    c.firstNewTriangle = m.triangles.size();
    return c;
}

void FlipNormals(EditorContext& ctx) {
    CKestruneModel work = ctx.state.workingModel;
    // The operation reports how many triangles it changed; zero means no undo step and no change.
    const int flipped = Mesh_Flip_Normals(work, TrianglesToTurn(ctx.state));
    if (flipped == 0) return Say(ctx, Text(MeshText::NothingToFlip));
    const MeshChange change = SameOrder(work);
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, Text(MeshText::Flipped, {{"{n}", std::to_string(flipped)}}));
}

void MakeNormalsConsistent(EditorContext& ctx) {
    CKestruneModel work = ctx.state.workingModel;
    const int turned = Mesh_Make_Normals_Consistent(work, TrianglesToTurn(ctx.state));
    if (turned == 0) return Say(ctx, Text(MeshText::AlreadyConsistent));
    const MeshChange change = SameOrder(work);
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, Text(MeshText::MadeConsistent, {{"{n}", std::to_string(turned)}}));
}

void DeleteLoosePoints(EditorContext& ctx) {
    EditorState& s = ctx.state;
    std::vector<int> points = SelectedPoints(s);
    // With no point selected, the whole model is searched for loose points.
    if (points.empty()) points = AllOf(s.workingModel.points.size());
    CKestruneModel work = s.workingModel;
    const MeshChange change = Mesh_Delete_Loose_Points(work, points);
    if (change.count == 0) return Say(ctx, Text(MeshText::NoLoosePoints));
    Commit(ctx, std::move(work), change, NewState::Normal, NewState::Normal);
    Say(ctx, Text(MeshText::DeletedLoose, {{"{n}", std::to_string(change.count)}}));
}

// The text of a distance field as a finite float; "." whatever the locale.
std::optional<float> ReadDistance(const std::string& text) {
    // Blanks and tabs around the number are ignored; all-blank text is no number.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // std::from_chars does not accept a leading '+', so it is skipped here.
    if (*begin == '+') ++begin;
    double v = 0.0;
    const auto r = std::from_chars(begin, end, v);
    // The whole trimmed text must parse. Example: "1,5" stops at the comma and is refused,
    // whatever the locale. Values beyond float's range, such as 1e39, are refused so the cast
    // below stays finite.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || std::fabs(v) > 3.4e38) return std::nullopt;
    return static_cast<float>(v);
}

}  // namespace

void CEditor_DistanceDialog::OnInitDialog() {
    // Shows the initial text in the field and gives it the focus.
    fieldText[res::kDistanceField] = initial;
    focusId = res::kDistanceField;
}

void CEditor_DistanceDialog::OnOK() {
    const auto it = fieldText.find(res::kDistanceField);
    // value is empty when the field is missing or its text does not read as a number.
    value = it == fieldText.end() ? std::nullopt : ReadDistance(it->second);
}

bool OnMeshCommand(EditorContext& ctx, int id) {
    using namespace res;
    // Makes the state vectors cover every point and triangle before any command reads selections
    // from them.
    ctx.state.GrowStates();
    switch (id) {
        // Each handled id returns true, even when the command only reports that nothing changed.
        case ID_WELD_SELECTED: WeldSelected(ctx); return true;
        case ID_WELD_BY_DISTANCE: WeldByDistance(ctx); return true;
        case ID_MIRROR_X: Mirror(ctx, 0); return true;
        case ID_MIRROR_Y: Mirror(ctx, 1); return true;
        case ID_MIRROR_Z: Mirror(ctx, 2); return true;
        case ID_DUPLICATE: Duplicate(ctx); return true;
        case ID_EXTRUDE_FACES: ExtrudeFaces(ctx); return true;
        case ID_SUBDIVIDE: Subdivide(ctx); return true;
        case ID_MAKE_TRIANGLE: MakeTriangleFromSelection(ctx); return true;
        case ID_FLIP_NORMALS: FlipNormals(ctx); return true;
        case ID_MAKE_NORMALS_CONSISTENT: MakeNormalsConsistent(ctx); return true;
        case ID_DELETE_LOOSE_POINTS: DeleteLoosePoints(ctx); return true;
        default: return false;
    }
}
