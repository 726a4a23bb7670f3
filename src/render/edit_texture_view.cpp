#include "render/view_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/batched_draw.h"

namespace {

inline int32_t StateAt(const std::vector<int32_t>& states, size_t i) {
    return i < states.size() ? states[i] : Normal;
}

// The texture shown in the Edit Texture view: the one most used by the selected textured
// triangles; ties go to the lower index; texture 0 when none is used.
int EditTextureChoice(const FrameDescription& ctx) {
    const EditorState& s = ctx.state;
    const int textureCount = ctx.engine.Texture_Count();
    static std::vector<size_t> uses;  // kept between frames: no allocation per frame
    uses.assign(static_cast<size_t>(textureCount > 0 ? textureCount : 0), 0);
    const auto& triangles = s.workingModel.triangles;
    for (size_t i = 0; i < triangles.size(); ++i) {
        const int32_t t = triangles[i].texture;
        if (t < 0 || t >= textureCount || !IsSelected(StateAt(s.triangleState, i))) continue;
        ++uses[static_cast<size_t>(t)];
    }
    int choice = 0;
    size_t best = 0;
    for (int t = 0; t < textureCount; ++t) {
        if (uses[static_cast<size_t>(t)] > best) {
            best = uses[static_cast<size_t>(t)];
            choice = t;
        }
    }
    return choice;
}

void TextureUVs(const FrameDescription& ctx, DrawPath path) {
    const EditorState& s = ctx.state;
    glPointSize(6.0f);
    glPolygonMode(GL_FRONT, GL_POINT);
    glPolygonMode(GL_BACK, GL_POINT);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.0f, 0.0f);
    if (path != DrawPath::PerTriangle) {
        BatchDrawUVMarkers(s.workingModel, s.triangleState);
    } else {
        glBegin(GL_POINTS);
        const auto& triangles = s.workingModel.triangles;
        for (size_t i = 0; i < triangles.size(); ++i) {
            if (StateAt(s.triangleState, i) != Selected) continue;
            for (int k = 0; k < 3; ++k)
                glVertex3f(triangles[i].uv[k].x, triangles[i].uv[k].y, 0.0f);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The edges of each selected triangle in texture space, under the corner markers, so the
// shape being placed on the texture can be seen. Drawn alike on every path.
void DrawUVEdges(const EditorState& s) {
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.6f, 0.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    const auto& triangles = s.workingModel.triangles;
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (StateAt(s.triangleState, i) != Selected) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3& a = triangles[i].uv[k];
            const Vec3& b = triangles[i].uv[(k + 1) % 3];
            glVertex3f(a.x, a.y, 0.0f);
            glVertex3f(b.x, b.y, 0.0f);
        }
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

void DrawEditTextureView(const FrameDescription& ctx, DrawPath path) {
    glTranslatef(-0.5f, -0.5f, 0.0f);
    // With no texture loaded there is nothing to show on the quad: background and markers only.
    if (ctx.engine.Texture_Count() > 0) {
        ctx.engine.Draw_Quad(EditTextureChoice(ctx), 1.0f, 1.0f, 1.0f, 0.0f,  //
                             0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    }
    DrawUVEdges(ctx.state);
    TextureUVs(ctx, path);
}
