// Node.js baseline for audio_path_bench: the answer frames of one 10 s speech clip (320,000 bytes
// of 16 kHz 16-bit PCM in frames of 8 KiB, about 430 KB of Base64) from frame text to one
// Float32Array of samples: JSON.parse per frame, Buffer.from(audio, 'base64'), 16-bit little-endian
// to float (through an Int16Array view), joined in order; and, as audio_path_bench does beside it,
// the Base64 decoding alone of the same frames' audio texts. Reports MB of Base64 audio per second.
'use strict';

const kPcmBytes = 320000;
const kFrameBytes = 8192;

const pcm = Buffer.alloc(kPcmBytes);
let seed = 7;
for (let i = 0; i < pcm.length; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  pcm[i] = seed >>> 24;
}
const frames = [];
const audioTexts = [];
let base64Bytes = 0;
for (let offset = 0; offset < pcm.length; offset += kFrameBytes) {
  const end = Math.min(offset + kFrameBytes, pcm.length);
  const audio = pcm.subarray(offset, end).toString('base64');
  base64Bytes += audio.length;
  audioTexts.push(audio);
  const status = end >= pcm.length ? 2 : 1;
  frames.push(JSON.stringify({code: 0, message: 'success', sid: 'tts000001',
                              data: {audio, status, ced: String(end / 2)}}));
}

function framesToClip() {
  const chunks = [];
  let count = 0;
  for (const text of frames) {
    const frame = JSON.parse(text);
    if (frame.code !== 0 || !frame.data) throw new Error('bad frame');
    const bytes = Buffer.from(frame.data.audio, 'base64');
    const n = bytes.length >> 1;
    // A typed-array view reads the samples in the host's byte order (little-endian on the
    // machines this runs on); an odd offset into Node's buffer pool needs a copy first.
    const aligned = bytes.byteOffset % 2 === 0 ? bytes : Buffer.from(bytes);
    const view = new Int16Array(aligned.buffer, aligned.byteOffset, n);
    const out = new Float32Array(n);
    for (let i = 0; i < n; i++) out[i] = view[i] / 32768;
    chunks.push(out);
    count += n;
    if (frame.data.status === 2) break;
  }
  const clip = new Float32Array(count);
  let at = 0;
  for (const c of chunks) {
    clip.set(c, at);
    at += c.length;
  }
  return clip;
}

function decodeAlone() {
  let bytes = 0;
  for (const text of audioTexts) bytes += Buffer.from(text, 'base64').length;
  return bytes;
}

// Runs `fn` for half a second and gives MB of Base64 audio per second.
function rate(fn, check) {
  let rounds = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < 0.5) {
    if (!check(fn())) throw new Error('wrong result');
    rounds++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  return {mb: (rounds * base64Bytes) / 1e6 / elapsed, rounds};
}

const path = rate(framesToClip, (clip) => clip.length === kPcmBytes / 2);
const decode = rate(decodeAlone, (bytes) => bytes === kPcmBytes);
console.log(`Audio path of ${frames.length} frames, ${(base64Bytes / 1000).toFixed(1)} KB of Base64: ` +
            `${path.mb.toFixed(0)} MB/s (${path.rounds} rounds)`);
console.log(`Base64 decode alone of the same audio: ${decode.mb.toFixed(0)} MB/s (${decode.rounds} rounds)`);
