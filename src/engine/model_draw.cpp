/*
 * Draws a model's triangles with immediate-mode OpenGL: the whole list or one index, filtered by
 * group, each corner coloured by its point with the triangle's transparency as alpha. The textured
 * path shares the engine's current-texture record through a TextureBinding, ending and reopening
 * the batch whenever a triangle needs another texture, and puts the engine's binding back at the
 * end. Blending is on only during the call, and texturing is left enabled on either path.
 */
#include "engine/model_draw.h"

#include <GL/gl.h>

#include "engine/kestrune_window.h"
#include "engine/texture_binding.h"
#include "model/corners.h"
#include "model/model.h"

void Draw(const CKestruneModel& model, int first, int group, bool textured,
          CKestruneWindow& engine) {
    const int count = model.Triangle_Get_Count();
    int begin = 0, end = count;
    if (first != -1) {
        // A single triangle; one outside the array draws nothing.
        begin = first;
        // An index outside the array makes begin equal end, so the loop never runs: first 10 with
        // count 5 gives begin 10 and end 10, and first -3 gives -3 and -3.
        end = (first >= 0 && first < count) ? first + 1 : first;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (textured) {
        glEnable(GL_TEXTURE_2D);
        TextureBinding binding(engine);
        glBegin(GL_TRIANGLES);
        for (int i = begin; i < end; ++i) {
            const MeshTriangle& t = model.triangles[i];
            if (group != -1 && t.group != group) continue;
            // Checked before any point is looked up, so model.points is indexed only through
            // corners that CornersInRange accepted against the point count.
            if (!CornersInRange(t, model.points.size())) continue;
            // OpenGL does not allow glBindTexture between glBegin and glEnd, so the batch is
            // closed, the texture bound, and a new batch opened. A triangle with texture -1 is
            // drawn with whatever is bound at that moment.
            if (t.texture != -1 && binding.Needs(t.texture)) {
                glEnd();
                binding.Bind(t.texture);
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
        // Called after glEnd, because Restore may bind a texture.
        binding.Restore();
    } else {
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_TRIANGLES);
        for (int i = begin; i < end; ++i) {
            const MeshTriangle& t = model.triangles[i];
            if (group != -1 && t.group != group) continue;
            if (!CornersInRange(t, model.points.size())) continue;
            glNormal3f(t.normal.x, t.normal.y, t.normal.z);
            const float alpha = 1.0f - t.transparency;
            for (int k = 0; k < 3; ++k) {
                const MeshPoint& p = model.points[t.point_index[k]];
                glColor4f(p.color.x, p.color.y, p.color.z, alpha);
                glVertex3f(p.position.x, p.position.y, p.position.z);
            }
        }
        glEnd();
        // Texturing is switched back on so the GL state after the call matches the textured path.
        glEnable(GL_TEXTURE_2D);
    }

    glDisable(GL_BLEND);
}
