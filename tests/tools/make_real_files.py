# Run by make_real_files.sh inside Blender: builds small scenes, writes them with Blender's own
# exporters into tests/data/real, and writes down what Blender says each one holds.
#
#   blender -b --factory-startup --python tests/tools/make_real_files.py -- OUTPUT_FOLDER
#
# expected.tsv, one row per file: triangles, points ("-" where a format splits or joins them),
# bounds in the editor's frame (Z up, as Blender's), signed volume of closed meshes ("-"
# for open ones), surface area, and whether a texture is used.

import math
import os
import shutil
import sys

import bmesh
import bpy
from mathutils import Matrix, Vector

OUT = sys.argv[sys.argv.index("--") + 1]
ROWS = []


def clear():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    for block in (bpy.data.meshes, bpy.data.materials, bpy.data.images, bpy.data.armatures):
        for item in list(block):
            block.remove(item)


def mesh_object(name, verts, faces, location=(0, 0, 0), mesh=None):
    if mesh is None:
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata(verts, [], faces)
        mesh.validate()
        mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    return obj


def prism(outline, height):
    """A closed prism over a counter-clockwise outline, caps kept as single n-gons."""
    n = len(outline)
    verts = [(x, y, 0.0) for x, y in outline] + [(x, y, height) for x, y in outline]
    faces = [list(reversed(range(n))), list(range(n, 2 * n))]
    faces += [[i, (i + 1) % n, n + (i + 1) % n, n + i] for i in range(n)]
    return verts, faces


def box(sx, sy, sz, z0=0.0):
    outline = [(-sx / 2, -sy / 2), (sx / 2, -sy / 2), (sx / 2, sy / 2), (-sx / 2, sy / 2)]
    verts, faces = prism(outline, sz)
    return [(x, y, z + z0) for x, y, z in verts], faces


def select_only(objects):
    bpy.ops.object.select_all(action="DESELECT")
    for o in objects:
        o.select_set(True)
    bpy.context.view_layer.objects.active = objects[0]


def numbers(objects, closed, points_meaningful):
    """Blender's numbers for what the objects look like in the viewport."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    triangles = points = 0
    volume = area = 0.0
    lo = [math.inf] * 3
    hi = [-math.inf] * 3
    textured = False
    for obj in objects:
        if obj.type != "MESH":
            continue
        evaluated = obj.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        world = obj.matrix_world
        triangles += sum(len(p.vertices) - 2 for p in mesh.polygons)
        points += len(mesh.vertices)
        bm = bmesh.new()
        bm.from_mesh(mesh)
        # A mirrored object shows its inside out faces turned the right way round: its volume
        # is the unmirrored one, scaled.
        volume += bm.calc_volume(signed=True) * abs(world.to_3x3().determinant())
        bm.transform(world)
        area += sum(f.calc_area() for f in bm.faces)
        for v in bm.verts:
            p = (v.co.x, v.co.y, v.co.z)
            for k in range(3):
                lo[k] = min(lo[k], p[k])
                hi[k] = max(hi[k], p[k])
        bm.free()
        for slot in obj.material_slots:
            if slot.material and slot.material.use_nodes:
                textured |= any(n.type == "TEX_IMAGE" for n in slot.material.node_tree.nodes)
        evaluated.to_mesh_clear()
    assert not closed or volume > 0, "a closed test mesh must have a positive volume"
    return {
        "triangles": str(triangles),
        "points": str(points) if points_meaningful else "-",
        "bounds": ["%.6f" % v for v in lo + hi],
        "volume": "%.6f" % volume if closed else "-",
        "area": "%.6f" % area,
        "texture": "1" if textured else "0",
    }


def record(name, objects, closed, points_meaningful=False):
    n = numbers(objects, closed, points_meaningful)
    ROWS.append([name, n["triangles"], n["points"]] + n["bounds"] + [n["volume"], n["area"], n["texture"]])


def path(name):
    return os.path.join(OUT, name)


def checker_image(name):
    image = bpy.data.images.new(name, 8, 8)
    pixels = []
    for y in range(8):
        for x in range(8):
            c = 1.0 if (x + y) % 2 == 0 else 0.1
            pixels += [c, c * 0.5, 0.2, 1.0]
    image.pixels = pixels
    return image


def textured_material(name, image):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    material.node_tree.links.new(texture.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
    return material


def unwrap(obj):
    select_only([obj])
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.uv.smart_project()
    bpy.ops.object.mode_set(mode="OBJECT")


# Concave n-gons: a star prism and an L-shaped panel prism, caps written as single faces. The
# L starts at a corner that does not see the whole outline, so a fan from it overlaps.
clear()
star = [((1.0 if i % 2 == 0 else 0.4) * math.cos(math.pi / 2 + i * math.pi / 5),
         (1.0 if i % 2 == 0 else 0.4) * math.sin(math.pi / 2 + i * math.pi / 5)) for i in range(10)]
ell = [(2, 0), (2, 1), (1, 1), (1, 2), (0, 2), (0, 0)]
a = mesh_object("Star", *prism(star, 0.5), location=(-1.5, 0, 0))
b = mesh_object("Ell", *prism(ell, 0.5), location=(1.5, 0, 0))
select_only([a, b])
bpy.ops.wm.obj_export(filepath=path("ngons.obj"), export_selected_objects=True,
                      export_materials=False, export_uv=False, export_normals=False)
record("ngons.obj", [a, b], closed=True, points_meaningful=True)

# A mirrored pair: one cube and a linked copy scaled -1 in x.
clear()
left = mesh_object("Left", *box(1, 1, 1), location=(-1.5, 0, 0))
right = mesh_object("Right", None, None, location=(1.5, 0.5, 0), mesh=left.data)
right.scale = (-1, 1, 1)
bpy.context.view_layer.update()
select_only([left, right])
bpy.ops.export_scene.gltf(filepath=path("mirrored.gltf"), export_format="GLTF_SEPARATE",
                          use_selection=True, export_apply=False)
record("mirrored.gltf", [left, right], closed=True)
bpy.ops.export_scene.fbx(filepath=path("mirrored.fbx"), use_selection=True)
record("mirrored.fbx", [left, right], closed=True)
if hasattr(bpy.ops.wm, "collada_export"):
    try:
        bpy.ops.wm.collada_export(filepath=path("mirrored.dae"), selected=True)
        record("mirrored.dae", [left, right], closed=True)
    except RuntimeError as e:
        print("no Collada exporter:", e)

# A skinned box: an armature placed away from the origin, the box parented to it with an offset
# and bound to its one bone.
clear()
armature = bpy.data.armatures.new("Rig")
rig = bpy.data.objects.new("Rig", armature)
rig.location = (1, 0.5, 0.25)
bpy.context.scene.collection.objects.link(rig)
select_only([rig])
bpy.ops.object.mode_set(mode="EDIT")
bone = armature.edit_bones.new("Bone")
bone.head = (0, 0, 0)
bone.tail = (0, 0, 1)
bpy.ops.object.mode_set(mode="OBJECT")
body = mesh_object("Body", *box(0.5, 0.5, 1.5), location=(0, 0, 1))
body.parent = rig
group = body.vertex_groups.new(name="Bone")
group.add(list(range(len(body.data.vertices))), 1.0, "REPLACE")
body.modifiers.new("Rig", "ARMATURE").object = rig
bpy.context.view_layer.update()
select_only([rig, body])
bpy.ops.export_scene.gltf(filepath=path("skinned.gltf"), export_format="GLTF_SEPARATE",
                          use_selection=True, export_skins=True)
record("skinned.gltf", [body], closed=True)

# A textured box in Blender's default glTF output: a GLB with its image inside.
clear()
cube = mesh_object("Crate", *box(1, 1, 1, z0=-0.5), location=(0, 0, 0))
cube.data.materials.append(textured_material("Checker", checker_image("checker")))
unwrap(cube)
select_only([cube])
bpy.ops.export_scene.gltf(filepath=path("textured.glb"), export_format="GLB", use_selection=True)
record("textured.glb", [cube], closed=True)

# A plain sphere for the compressed copies that make_real_files.sh makes with gltf-transform.
clear()
bpy.ops.mesh.primitive_uv_sphere_add(segments=12, ring_count=6, radius=1, location=(0, 0, 2))
sphere = bpy.context.active_object
select_only([sphere])
bpy.ops.export_scene.gltf(filepath=path("sphere.glb"), export_format="GLB", use_selection=True)
for name in ("sphere.glb", "sphere_draco.glb", "sphere_meshopt.glb"):
    record(name, [sphere], closed=True)

# Blender's FBX at its defaults (its unit scale says centimetres, 100x).
clear()
brick = mesh_object("Brick", *box(2, 1, 0.5), location=(0, 3, 1))
select_only([brick])
bpy.ops.export_scene.fbx(filepath=path("brick.fbx"), use_selection=True)
record("brick.fbx", [brick], closed=True)

# An OBJ whose material names its texture the way Windows tools write it.
clear()
panel = mesh_object("Panel", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [[0, 1, 2, 3]])
os.makedirs(path("textures"), exist_ok=True)
image = checker_image("checker")
image.filepath_raw = path("textures/checker.png")
image.file_format = "PNG"
image.save()
panel.data.materials.append(textured_material("Checker", image))
unwrap(panel)
select_only([panel])
bpy.ops.wm.obj_export(filepath=path("windows_path.obj"), export_selected_objects=True,
                      path_mode="RELATIVE")
with open(path("windows_path.mtl")) as f:
    mtl = f.read()
assert "textures/checker.png" in mtl, mtl
with open(path("windows_path.mtl"), "w", newline="\r\n") as f:
    f.write(mtl.replace("textures/checker.png", "textures\\checker.png"))
record("windows_path.obj", [panel], closed=False, points_meaningful=True)

# A tall box standing on the ground, written Z up as Blender writes STL and PLY.
clear()
tower = mesh_object("Tower", *box(1, 2, 3), location=(0, 0, 0))
select_only([tower])
bpy.ops.export_mesh.stl(filepath=path("tower.stl"), use_selection=True)
record("tower.stl", [tower], closed=True, points_meaningful=True)
bpy.ops.export_mesh.ply(filepath=path("tower.ply"), use_selection=True, use_normals=False,
                        use_uv_coords=False, use_colors=False)
record("tower.ply", [tower], closed=True, points_meaningful=True)

with open(path("expected.tsv"), "w") as f:
    f.write("# Made by tests/tools/make_real_files.sh with Blender %s: triangles, points, bounds "
            "(min x y z, max x y z, Z up), signed volume, area, texture\n" % bpy.app.version_string)
    for row in ROWS:
        f.write("\t".join(row) + "\n")
