/* The C API through which a host app embeds the Vessa layer.
 *
 * Threads: a runtime belongs to the thread that created it. vessa_receive_from_host,
 * vessa_set_paused and vessa_set_reachable may be called from any thread: from another thread they
 * are queued and handled at the next frame; on the owning thread they are handled at once. Every
 * other function called from another thread is refused with a log line (written at the next frame,
 * on the owning thread).
 *
 * Sinks: the host sink, the log sink and the stage sink are called only on the owning thread,
 * inside vessa_create, vessa_frame, vessa_frame_at, vessa_receive_from_host, vessa_set_paused,
 * vessa_set_reachable or vessa_destroy, never from the I/O thread. The text is valid only during
 * the call. A sink may call vessa_receive_from_host (the envelope is handled after the current
 * operation); vessa_frame, vessa_frame_at, vessa_create and vessa_destroy from inside a sink are
 * refused.
 *
 * Configuration: strings are copied; NULL means "not configured". struct_size is
 * sizeof(vessa_config) as the host knows it; fields are only ever appended, and fields past the
 * host's struct_size count as not configured. Calls with a NULL runtime or NULL text do nothing.
 *
 * Time: vessa_frame runs one frame at the real clock. With manual_clock set, time moves only
 * through vessa_frame_at, which takes seconds since creation and moves every clock of the runtime
 * (scaled frame time, real time since start-up, and the UTC wall clock from the creation time on);
 * a step back in time is treated as no step, and vessa_frame is refused.
 *
 * Lifetime: one runtime exists at a time in a process (vessa_create returns NULL while another is
 * alive). A new runtime is a fresh start of the app: every static value, event and single instance
 * starts from its default; the persisted stores in data_dir are kept. vessa_destroy closes the
 * sockets, stops the I/O thread and drops pending completions; no sink is called after it returns.
 *
 * Record and replay: net_sink sees every network event the runtime raises (a WebSocket's open,
 * message, error and close, a web request's outcome), on the owning thread during a frame; the
 * event is valid only during the call and the sink may not call the runtime. With net_replay set
 * no socket is opened: connections are numbered 1, 2, ... in the order they start, and each event
 * handed to vessa_feed_network goes to the connection it names (held until that connection starts)
 * and is raised at the next frame, as if the network had delivered it. random_seed makes every
 * random choice of the runtime (message ids, request ids, animation draws) repeat from run to run;
 * clock_start_utc sets the manual clock's wall time at creation. Together with the same envelopes
 * at the same frame times, a replay then gives the same outbound envelopes byte for byte.
 *
 * Log: the start-up data's build type switches the log off for the rest of the run unless it is
 * "debug"; that switch is per runtime and silences the log sink too. User tokens and the speech
 * secret never reach the log.
 */
#ifndef VESSA_HOST_H
#define VESSA_HOST_H

#include <stddef.h>

#if defined(VESSA_BUILDING_LIBRARY)
#define VESSA_API __attribute__((visibility("default")))
#else
#define VESSA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vessa_runtime vessa_runtime;
typedef void (*vessa_text_fn)(void *user, const char *utf8);

/* One network event (see "Record and replay"). */
typedef struct vessa_net_event {
  unsigned long long connection; /* 1, 2, ... in the order the connections started */
  const char *type;              /* "websocket" or "http" */
  const char *url;               /* the connection's address (may hold a signed query); NULL when fed */
  /* WebSocket: "open", "text", "binary", "error", "close"; web request: "success",
   * "connection_error", "protocol_error". */
  const char *event;
  const char *data; size_t size; /* a message's bytes, a response body */
  int code;                      /* a close code, an HTTP status */
  const char *detail;            /* a close reason, an error text */
} vessa_net_event;
typedef void (*vessa_net_fn)(void *user, const vessa_net_event *event);

typedef struct vessa_config {
  size_t struct_size;               /* sizeof(vessa_config) as the host knows it; fields are only appended */
  const char *streaming_assets_dir; /* read-only bundle folder; NULL: the bundles of this build */
  const char *data_dir;             /* writable folder: stores, picture cache */
  const char *tts_url, *tts_app_id, *tts_api_key, *tts_api_secret;
  const char *feedback_url, *store_url;
  const char *ca_file;              /* extra trusted CA bundle (PEM), or NULL */
  const char *device_model;         /* what the host reports as the device model, or NULL */
  int manual_clock;                 /* nonzero: time moves only through vessa_frame_at */
  vessa_text_fn host_sink; void *host_user;  /* outbound envelopes ("unityCallAndroid") */
  vessa_text_fn log_sink;  void *log_user;   /* log lines, from creation on */
  /* Appended fields. */
  const char *audio_output;         /* "silent" (default), "wav" (one file per played clip), "device" */
  const char *audio_folder;         /* where "wav" writes its files */
  unsigned long long random_seed;   /* nonzero: the random choices repeat from run to run */
  double clock_start_utc;           /* manual clock: wall time at creation, seconds since 1970; 0: now */
  vessa_net_fn net_sink; void *net_user;  /* network events, for a recording */
  int net_replay;                   /* nonzero: no sockets; network events come from vessa_feed_network */
} vessa_config;

/* NULL on failure, reason on the log sink. */
VESSA_API vessa_runtime *vessa_create(const vessa_config *config);
VESSA_API void vessa_set_host_sink(vessa_runtime *runtime, vessa_text_fn fn, void *user);
VESSA_API void vessa_set_log_sink(vessa_runtime *runtime, vessa_text_fn fn, void *user);
/* One envelope from the host app (ProjectData.ReceiveFromHost). */
VESSA_API void vessa_receive_from_host(vessa_runtime *runtime, const char *envelope);
/* One frame at the real clock. */
VESSA_API void vessa_frame(vessa_runtime *runtime);
/* One frame at this time, in seconds since creation (manual clock). */
VESSA_API void vessa_frame_at(vessa_runtime *runtime, double seconds);
/* The app was sent to the background (nonzero) or came back (zero). */
VESSA_API void vessa_set_paused(vessa_runtime *runtime, int paused);
/* The host's view of internet reachability. */
VESSA_API void vessa_set_reachable(vessa_runtime *runtime, int reachable);
VESSA_API void vessa_destroy(vessa_runtime *runtime);
/* Replay (net_replay): one recorded network event; owning thread only, not from inside a sink. */
VESSA_API void vessa_feed_network(vessa_runtime *runtime, const vessa_net_event *event);

/* Appended functions. */

/* Stage times of each question the host asks with "send_msg_from_app_new", keyed by its question
 * id: "question received", "question sent", "first answer", "first card", "speech piece", "speech
 * request", "first audio", "last audio" and "playback" (see the README). seconds is the runtime's real time since
 * creation (with manual_clock, the time given to vessa_frame_at). Each stage is told once per
 * question, as it happens, on the owning thread and under the same rules as the other sinks; the
 * texts are valid only during the call. Nothing is logged. The layer keeps the stages of the last 64
 * questions. A NULL fn stops the calls. */
typedef void (*vessa_stage_fn)(void *user, const char *question_id, const char *stage, double seconds);
VESSA_API void vessa_set_stage_sink(vessa_runtime *runtime, vessa_stage_fn fn, void *user);

#ifdef __cplusplus
}
#endif

#endif /* VESSA_HOST_H */
