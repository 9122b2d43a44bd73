// Node.js baseline for reply_path_bench: a straightforward client doing the same JSON work per
// streamed chunk: parse the frame, append the chunk to its stream's text, serialise the "text"
// card, the NativeData around it and the envelope around that, and hand the envelope to a sink.
// Streams of 10, 100 and 1,000 chunks of about eight Chinese characters; prints chunks/s.
'use strict';

const chunks = ['健康的生活需要坚', '持每天适量运动，', '保持规律的作息时', '间和均衡的饮食。', '多喝水少熬夜可以', '让身体更有活力！'];
const kStreams = 17;

function frame(id, index, count) {
  return JSON.stringify({
    msgType: 3,
    msgData: [{
      type: 'LLM文本',
      data: {
        id, content: chunks[index % chunks.length], questionId: 'q-' + id, isStart: index === 0,
        isEnd: index + 1 === count, hasLongAnswer: false, simQues: [], healthLabel: '', buttonType: [],
      },
    }],
  });
}

function run(count) {
  const streams = [];
  for (let s = 0; s < kStreams; s++) {
    const frames = [];
    for (let i = 0; i < count; i++) frames.push(frame('stream-' + s, i, count));
    streams.push(frames);
  }
  const texts = new Map();
  let bytes = 0;
  let sent = 0;
  const sink = (envelope) => { bytes += envelope.length; sent++; };
  const handle = (text) => {
    const reply = JSON.parse(text);
    for (const item of reply.msgData) {
      if (item.type !== 'LLM文本') continue;
      const d = item.data;
      const text = d.isStart ? d.content : texts.get(d.id) + d.content;
      texts.set(d.id, text);
      const card = {
        content: text, title: null, linkUrl: null, picUrl: null, messageId: d.id, questionId: d.questionId,
        bottomExtraType: 0, needShowDetail: '2', needShowNorAnswer: '2', needShowLike: '2', needShowPlayBtn: '1',
        healthLabel: '', isEndStatue: d.isEnd ? 2 : 1,
      };
      const nativeData = JSON.stringify({ messageType: 'text', data: JSON.stringify(card) });
      sink(JSON.stringify({ action: 'send_msg_to_app', data: nativeData }));
    }
  };
  // Warm up, then measure whole streams for at least half a second.
  for (let s = 0; s < kStreams; s++) for (const f of streams[s]) handle(f);
  let played = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < 0.5) {
    for (const f of streams[played % kStreams]) handle(f);
    played++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  if (sent !== (played + kStreams) * count) throw new Error('not every chunk reached the sink');
  const rate = (played * count) / elapsed;
  console.log(`streams of ${count} chunks: ${rate.toFixed(0)} chunks/s (${played} streams, ${(bytes / sent).toFixed(0)} chars/chunk)`);
}

for (const count of [10, 100, 1000]) run(count);
