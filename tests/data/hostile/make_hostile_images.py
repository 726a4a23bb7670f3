#!/usr/bin/env python3
"""Writes the GLB files whose images once crashed or exhausted the editor. Each holds one
triangle textured by its images, so a reader that leaves an image out still reads the mesh."""
import json
import struct
import zlib


def glb(images, views):
    """`images`: the blobs in the binary chunk; `views`: for each glTF image, the blob it shows."""
    positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    uvs = struct.pack("<6f", 0, 0, 1, 0, 0, 1)
    binary = positions + uvs
    at = []
    for blob in images:
        while len(binary) % 4:
            binary += b"\0"
        at.append((len(binary), len(blob)))
        binary += blob
    while len(binary) % 4:
        binary += b"\0"
    buffer_views = [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 24}]
    gltf_images = []
    for n, blob in enumerate(views):
        offset, length = at[blob]
        buffer_views.append({"buffer": 0, "byteOffset": offset, "byteLength": length})
        gltf_images.append({"bufferView": len(buffer_views) - 1, "mimeType": "image/png",
                            "name": "picture%d" % n})
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1},
                                    "material": n} for n in range(len(views))]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": n}}}
                      for n in range(len(views))],
        "textures": [{"source": n} for n in range(len(views))],
        "images": gltf_images,
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": buffer_views,
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
             "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}],
    }
    text = json.dumps(doc, separators=(",", ":")).encode()
    while len(text) % 4:
        text += b" "
    body = struct.pack("<I4s", len(text), b"JSON") + text + \
        struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def png(width, height):
    """A grey picture of one colour: a few kilobytes that decode to width x height pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    row = b"\0" * (1 + width)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


# A 16-bit PGM header with no pixels behind it.
pgm = b"P5 2048 2048 65535\n"
# A TGA header claiming 3303 x 3597 run-length pixels, 17 bytes of it.
tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 3303, 3597, 32, 8)[:17]

files = {
    "image_pgm_16bit_header.glb": glb([pgm], [0]),
    "image_tga_header_bomb.glb": glb([tga + bytes([n]) for n in range(8)], list(range(8))),
    "image_huge_png_four_times.glb": glb([png(16384, 4096)], [0, 0, 0, 0]),
}
for name, content in files.items():
    with open(name, "wb") as out:
        out.write(content)
