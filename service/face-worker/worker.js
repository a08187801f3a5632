// The face worker: finds faces in raw RGB pictures and describes each by 128 numbers. The service
// starts it and talks over its standard streams; the models are read from the installed package,
// never fetched. One job at a time: a JSON header line, then exactly width*height*3 bytes; the answer
// is one JSON line. Anything malformed ends the process, and the service starts a fresh one.
'use strict';

const path = require('node:path');

// Standard output carries the answers alone: whatever the libraries print goes to the log.
console.log = console.error;
console.info = console.error;
console.warn = console.error;

const MAX_EDGE = 4096;
const MIN_CONFIDENCE = 0.5;

function packageDir(name) {
  return path.dirname(require.resolve(`${name}/package.json`));
}

async function loadModels() {
  // face-api's bundle pulls in tfjs itself; the wasm backend is told where its own .wasm files are.
  const wasm = require('@tensorflow/tfjs-backend-wasm');
  wasm.setWasmPaths(path.join(packageDir('@tensorflow/tfjs-backend-wasm'), 'dist') + path.sep);
  const faceapi = require('@vladmandic/face-api/dist/face-api.node-wasm.js');
  await faceapi.tf.setBackend('wasm');
  await faceapi.tf.ready();
  const modelDir = path.join(packageDir('@vladmandic/face-api'), 'model');
  await faceapi.nets.ssdMobilenetv1.loadFromDisk(modelDir);
  await faceapi.nets.faceLandmark68Net.loadFromDisk(modelDir);
  await faceapi.nets.faceRecognitionNet.loadFromDisk(modelDir);
  return faceapi;
}

async function describe(faceapi, header, pixels) {
  const tensor = faceapi.tf.tensor3d(pixels, [header.height, header.width, 3], 'int32');
  try {
    const found = await faceapi
      .detectAllFaces(tensor, new faceapi.SsdMobilenetv1Options({ minConfidence: MIN_CONFIDENCE }))
      .withFaceLandmarks()
      .withFaceDescriptors();
    return found.map((face) => ({
      score: Math.round(face.detection.score * 1000) / 1000,
      box: ['x', 'y', 'width', 'height'].map((k) => Math.round(face.detection.box[k])),
      descriptor: Array.from(face.descriptor),
    }));
  } finally {
    tensor.dispose();
  }
}

function parseHeader(line) {
  const header = JSON.parse(line);
  const ok = (n) => Number.isInteger(n) && n > 0 && n <= MAX_EDGE;
  if (typeof header.id !== 'string' || !ok(header.width) || !ok(header.height)) {
    throw new Error('bad job header');
  }
  return header;
}

// Reads jobs off stdin one after the other: a header line, then its pixel bytes.
async function* jobs(stream) {
  let buffered = Buffer.alloc(0);
  let header = null;
  for await (const chunk of stream) {
    buffered = Buffer.concat([buffered, chunk]);
    for (;;) {
      if (!header) {
        const end = buffered.indexOf(0x0a);
        if (end < 0) break;
        header = parseHeader(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
      }
      const size = header.width * header.height * 3;
      if (buffered.length < size) break;
      const pixels = new Uint8Array(buffered.subarray(0, size));
      buffered = buffered.subarray(size);
      yield { header, pixels };
      header = null;
    }
  }
}

async function main() {
  const faceapi = await loadModels();
  process.stdout.write(JSON.stringify({ ready: true }) + '\n');
  for await (const { header, pixels } of jobs(process.stdin)) {
    let answer;
    try {
      answer = { id: header.id, faces: await describe(faceapi, header, pixels) };
    } catch (error) {
      answer = { id: header.id, error: String(error && error.message ? error.message : error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
}

main().catch((error) => {
  process.stderr.write(`[face-worker] ${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
