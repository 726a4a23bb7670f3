// Writes Draco- and meshopt-compressed copies of a GLB with gltf-transform's defaults, as its
// command line would (the command line itself needs an image library that cannot be installed
// offline). Usage: node compress_gltf.mjs IN.glb DRACO_OUT.glb MESHOPT_OUT.glb
import { NodeIO } from '@gltf-transform/core';
import { ALL_EXTENSIONS } from '@gltf-transform/extensions';
import { draco, meshopt } from '@gltf-transform/functions';
import draco3d from 'draco3dgltf';
import { MeshoptDecoder, MeshoptEncoder } from 'meshoptimizer';

const [input, dracoOut, meshoptOut] = process.argv.slice(2);
await MeshoptEncoder.ready;
await MeshoptDecoder.ready;
const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({
  'draco3d.encoder': await draco3d.createEncoderModule(),
  'draco3d.decoder': await draco3d.createDecoderModule(),
  'meshopt.encoder': MeshoptEncoder,
  'meshopt.decoder': MeshoptDecoder,
});

const forDraco = await io.read(input);
await forDraco.transform(draco());
await io.write(dracoOut, forDraco);

const forMeshopt = await io.read(input);
await forMeshopt.transform(meshopt({ encoder: MeshoptEncoder }));
await io.write(meshoptOut, forMeshopt);
