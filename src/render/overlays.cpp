#include "render/view_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "render/viewports.h"

namespace {
void DrawRectangle(const Vec3& a, const Vec3& b);
}  // namespace

void DrawSelectionRectangle(const EditorState& s) { DrawRectangle(s.rectCornerA, s.rectCornerB); }

// The Select tool's rectangle, on the plane of the view it is dragged in: moved by the view's pan
// only, as the cursor's plane position is.
void DrawToolRectangle(const EditorState& s, int index) {
    const ToolDrag& d = s.toolDrag;
    if (!d.active || !d.rectangle || d.view != index) return;
    const Vec3& pan = s.viewports[static_cast<size_t>(index)].pan;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(pan.x, pan.y, 0.0f);
    DrawRectangle(Vec3(std::min(d.rectA.x, d.rectB.x), std::max(d.rectA.y, d.rectB.y), 0.0f),
                  Vec3(std::max(d.rectA.x, d.rectB.x), std::min(d.rectA.y, d.rectB.y), 0.0f));
    glPopMatrix();
}

namespace {

// A grey see-through rectangle with a black outline, corners (left, top) and (right, bottom).
void DrawRectangle(const Vec3& a, const Vec3& b) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f, 0.5f, 0.5f, 0.45f);
    glBegin(GL_QUADS);
    glVertex3f(a.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, a.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(b.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glVertex3f(a.x, b.y, 0.0f);
    glVertex3f(a.x, a.y, 0.0f);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

namespace {

// Axis strokes and letters: offsets from the view's corner in the label projection, where the
// corner is (L or R, T or B) of (-W/800, W/800, -H/800, H/800). In every view the horizontal
// stroke points right and the vertical one up, each with its axis letter at that end: the way
// the view's coordinates grow, as the coordinates pane shows them.
struct AxisSegment {
    float x0, y0, x1, y1;
};
struct AxisLabel {
    bool fromRight, fromTop;
    std::vector<AxisSegment> segments;
};

const AxisLabel& AxisLabelOf(int index) {
    static const AxisLabel kLabels[3] = {
        {false,
         true,
         {
             {0.05f, -0.32f, 0.26f, -0.32f},
             {0.08f, -0.35f, 0.08f, -0.14f},  // strokes
             {0.29f, -0.29f, 0.33f, -0.35f},
             {0.33f, -0.29f, 0.29f, -0.35f},  // X
             {0.06f, -0.05f, 0.10f, -0.05f},
             {0.10f, -0.05f, 0.06f, -0.11f},  // Z
             {0.06f, -0.11f, 0.10f, -0.11f},
         }},
        {true,
         true,
         {
             {-0.33f, -0.32f, -0.12f, -0.32f},
             {-0.30f, -0.35f, -0.30f, -0.14f},  // strokes
             {-0.09f, -0.29f, -0.05f, -0.35f},
             {-0.05f, -0.29f, -0.09f, -0.35f},  // X
             {-0.32f, -0.05f, -0.30f, -0.08f},
             {-0.28f, -0.05f, -0.30f, -0.08f},  // Y
             {-0.30f, -0.08f, -0.30f, -0.11f},
         }},
        {false,
         false,
         {
             {0.05f, 0.08f, 0.26f, 0.08f},
             {0.08f, 0.05f, 0.08f, 0.26f},  // strokes
             {0.29f, 0.11f, 0.31f, 0.08f},
             {0.33f, 0.11f, 0.31f, 0.08f},  // Y
             {0.31f, 0.08f, 0.31f, 0.05f},
             {0.06f, 0.35f, 0.10f, 0.35f},
             {0.10f, 0.35f, 0.06f, 0.29f},  // Z
             {0.06f, 0.29f, 0.10f, 0.29f},
         }},
    };
    return kLabels[index];
}

}  // namespace

void DrawAxisLabels(const EditorState& s, int index) {
    const float W = s.viewports[Window].right;
    const float H = s.viewports[Window].bottom;
    const float L = -W / 800, R = W / 800, B = -H / 800, T = H / 800;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(L, R, B, T, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.0f, 0.0f, 0.0f);
    if (index >= TopLeft && index <= BottomLeft) {
        const AxisLabel& label = AxisLabelOf(index);
        const float ex = label.fromRight ? R : L;
        const float ey = label.fromTop ? T : B;
        glBegin(GL_LINES);
        for (const AxisSegment& seg : label.segments) {
            glVertex2f(ex + seg.x0, ey + seg.y0);
            glVertex2f(ex + seg.x1, ey + seg.y1);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

// What is drawn over a view's picture and never kept in it: the selection rectangle and the
// axis letters.
void DrawOverlays(const EditorState& s, int index) {
    LayoutKeptViewport(s, index);
    ScissorToView(s, index);
    ApplyCamera(s.viewports[index]);
    if (index == BottomRight && s.rectSelecting == 1) DrawSelectionRectangle(s);
    DrawToolRectangle(s, index);
    DrawAxisLabels(s, index);
}
