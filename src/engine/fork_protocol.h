#ifndef ZOR_ENGINE_FORK_PROTOCOL_H
#define ZOR_ENGINE_FORK_PROTOCOL_H

/* What the library and the fork server's hook inside pdfTeX say to each other over the socket
 * the server holds as its standard input. Plain C: the hook is built without the C++ runtime.
 *
 *   server -> host  READY    once, after priming: pdfTeX has reached the request and waits
 *   host -> server  REQUEST  with the request's directory as an SCM_RIGHTS descriptor
 *   server -> host  STARTED  with the child's pidfd as an SCM_RIGHTS descriptor
 *   server -> host  DONE     the child's wait status
 *
 * The host never says goodbye: the end of the socket is the end of the server. */

#include <stdint.h>

enum {
  ZOR_FORK_READY = 0x7a6f0001,
  ZOR_FORK_REQUEST = 0x7a6f0002,
  ZOR_FORK_STARTED = 0x7a6f0003,
  ZOR_FORK_DONE = 0x7a6f0004,
  /* DONE without a wait status: the server could not fork or watch the child. */
  ZOR_FORK_FAILED = 0x7a6f0005
};

struct ZorForkMessage {
  uint32_t kind;
  int32_t value;        /* READY: the server's pid; STARTED: the child's pid; DONE: wait status */
  uint64_t cpuSeconds;  /* REQUEST: the child's CPU limit */
};

/* The exit status of a child that could not confine itself before reading its label (it never
 * read it). TeX itself exits with 0, 1 or 3. */
#define ZOR_FORK_CHILD_SETUP_FAILED 125

/* The environment the hook reads: the staged tree, the only directory besides its request's that
 * a child may read; the server's own directory, removed by the server when the host died without
 * removing it. */
#define ZOR_FORK_TREE_VARIABLE "ZOR_FORK_TREE"
#define ZOR_FORK_CLEANUP_VARIABLE "ZOR_FORK_CLEANUP"

/* The names TeX looks up in every document: the first lookup of the prologue's name is where the
 * server waits for a request and forks. */
#define ZOR_FORK_PROLOGUE_NAME "zorfork"
#define ZOR_FORK_REQUEST_NAME "zorrequest"

/* TeX's log and DVI, in the server's directory and in every request's (the job name's outputs). */
#define ZOR_FORK_LOG_NAME "zorarticle.log"
#define ZOR_FORK_DVI_NAME "zorarticle.dvi"

#endif
