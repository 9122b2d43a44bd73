// Node.js baseline for audio_decode_bench: Base64 decoding of one 10 s speech clip (320,000 bytes
// of PCM, about 430 KB of Base64) with Buffer.from, in MB of input per second.
'use strict';

const pcm = Buffer.alloc(320000);
let seed = 1;
for (let i = 0; i < pcm.length; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  pcm[i] = seed >>> 24;
}
const text = pcm.toString('base64');

let rounds = 0;
let decoded = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 0.5) {
  decoded += Buffer.from(text, 'base64').length;
  rounds++;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
}
if (decoded !== rounds * pcm.length) throw new Error('decoded size mismatch');
console.log(`Base64 decode of ${(text.length / 1000).toFixed(1)} KB: ${((rounds * text.length) / 1e6 / elapsed).toFixed(0)} MB/s (${rounds} rounds)`);
