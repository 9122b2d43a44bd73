#!/usr/bin/env python3
# Usage: python3 apps/vessa/measure_latency.py build/apps/vessa/vessa [QUESTIONS]
# Start-up and question latency of the runner seen from outside: raw envelopes on stdout,
# WAV files (written when a voice starts) for the first sound; then the layer's own stage table
# (the runner prints it at exit) and its Chrome trace JSON (stages.json in the run's folder).
import os, select, subprocess, sys, tempfile, time
binary = sys.argv[1]; n = int(sys.argv[2]) if len(sys.argv) > 2 else 20
d = tempfile.mkdtemp(prefix="vessa-measure-")
wav = os.path.join(d, "wav")
t0 = time.monotonic()
trace = os.path.join(d, "stages.json")
p = subprocess.Popen([binary, "--raw", "--data", os.path.join(d, "data"), "--wav", wav, "--trace", trace],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
buf = {"out": b"", "err": b""}
def lines(stream, key, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r, _, _ = select.select([stream], [], [], 0.005)
        if r:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk: return
            buf[key] += chunk
            while b"\n" in buf[key]:
                line, buf[key] = buf[key].split(b"\n", 1)
                yield time.monotonic(), line.decode()
        else:
            yield time.monotonic(), None
ready = None
for t, line in lines(p.stderr, "err", 60):
    if line and "ready after" in line: ready = t - t0; break
for t, line in lines(p.stdout, "out", 0.05):
    pass
print("start-up: ready %.3f s (includes the chat view's 1 s settle)" % ready)
first_card, first_sound = [], []
qs = ["高血压要注意什么？", "睡不着怎么办？", "每天运动多少合适？", "你好"]
for i in range(n):
    before = set(os.listdir(wav)) if os.path.isdir(wav) else set()
    tq = time.monotonic()
    p.stdin.write((qs[i % len(qs)] + "\n").encode())
    card = sound = None
    end = time.monotonic() + 30
    for t, line in lines(p.stdout, "out", 30):
        if line and card is None and '"send_msg_to_app"' in line and "messageType\\\":\\\"text" in line: card = t - tq
        if sound is None and os.path.isdir(wav) and set(os.listdir(wav)) - before: sound = t - tq
        if card is not None and sound is not None: break
    first_card.append(card); first_sound.append(sound)
p.stdin.close()
rest = p.stderr.read(); p.wait(timeout=90)
err = (buf["err"] + rest).decode(errors="replace")
def pct(v, q): v = sorted(x for x in v if x is not None); return v[min(len(v) - 1, int(q * len(v)))] * 1000
print("question -> first card:  P50 %.1f ms  P95 %.1f ms (n=%d)" % (pct(first_card, .5), pct(first_card, .95), n))
print("question -> first sound: P50 %.1f ms  P95 %.1f ms (n=%d)" % (pct(first_sound, .5), pct(first_sound, .95), n))
at = err.find("vessa: stage times")
if at >= 0: print(err[at:].rstrip())
print("trace: " + trace)
