#include "engine/model_draw.h"

#include <GL/gl.h>

#include "engine/kestrune_window.h"
#include "model/model.h"

namespace {

// A triangle whose corner names a point outside the array cannot be drawn; it is skipped.
bool CornersInRange(const CKestruneModel& model, const MeshTriangle& t) {
    const int points = model.Point_Get_Count();
    for (int k = 0; k < 3; ++k)
        if (t.point_index[k] < 0 || t.point_index[k] >= points) return false;
    return true;
}

}  // namespace

void Draw(const CKestruneModel& model, int first, int group, bool textured,
          CKestruneWindow& engine) {
    const int count = model.Triangle_Get_Count();
    int begin = 0, end = count;
    if (first != -1) {
        // A single triangle; one outside the array draws nothing.
        begin = first;
        end = (first >= 0 && first < count) ? first + 1 : first;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (textured) {
        glEnable(GL_TEXTURE_2D);
        bool stray = false;  // object 0 is bound while the engine names another current texture
        glBegin(GL_TRIANGLES);
        for (int i = begin; i < end; ++i) {
            const MeshTriangle& t = model.triangles[i];
            if (group != -1 && t.group != group) continue;
            if (!CornersInRange(model, t)) continue;
            if (t.texture != -1 && (stray || engine.Texture_Get_Current() != t.texture ||
                                    engine.Texture_Get_Current() == -1)) {
                glEnd();
                glBindTexture(GL_TEXTURE_2D, engine.Texture_Get_Data(t.texture));
                engine.Texture_Set_Current(t.texture);
                // A slot past the table binds object 0 but cannot become the current texture.
                stray = t.texture < 0 || t.texture >= engine.Texture_Count();
                glBegin(GL_TRIANGLES);
            }
            glNormal3f(t.normal.x, t.normal.y, t.normal.z);
            const float alpha = 1.0f - t.transparency;
            for (int k = 0; k < 3; ++k) {
                const MeshPoint& p = model.points[t.point_index[k]];
                glColor4f(p.color.x, p.color.y, p.color.z, alpha);
                glTexCoord2f(t.uv[k].x, t.uv[k].y);
                glVertex3f(p.position.x, p.position.y, p.position.z);
            }
        }
        glEnd();
        // Leave the binding as the engine's current texture says, so what the next triangle
        // shows does not depend on what was drawn before.
        const int current = engine.Texture_Get_Current();
        if (stray && current >= 0 && current < engine.Texture_Count())
            glBindTexture(GL_TEXTURE_2D, engine.Texture_Get_Data(current));
    } else {
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_TRIANGLES);
        for (int i = begin; i < end; ++i) {
            const MeshTriangle& t = model.triangles[i];
            if (group != -1 && t.group != group) continue;
            if (!CornersInRange(model, t)) continue;
            glNormal3f(t.normal.x, t.normal.y, t.normal.z);
            const float alpha = 1.0f - t.transparency;
            for (int k = 0; k < 3; ++k) {
                const MeshPoint& p = model.points[t.point_index[k]];
                glColor4f(p.color.x, p.color.y, p.color.z, alpha);
                glVertex3f(p.position.x, p.position.y, p.position.z);
            }
        }
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }

    glDisable(GL_BLEND);
}
