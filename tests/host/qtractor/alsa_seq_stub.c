/* A stand-in for ALSA's sequencer where /dev/snd/seq is absent (containers, CI), preloaded into a
   host that will not start its engine without one (Qtractor). Every call on the stand-in handle
   succeeds and no event ever arrives; the info and subscription records stay ALSA's own. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

/* Stands in for ALSA's opaque sequencer handle. It holds only a pipe, whose read end is handed out
   as the poll descriptor, so that the host has a real descriptor to wait on. */
struct stub_seq
{
    /* Read end at index 0, write end at index 1. Nothing here writes to the pipe, so a poll on the
       read end never reports input. */
    int pipe_fds[2];
};

/* Name, streams and mode are ignored, so every open gets the same kind of handle. */
int snd_seq_open (snd_seq_t** seq, const char* name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    struct stub_seq* s = calloc (1, sizeof *s);
    /* If calloc fails, the pipe is never tried and free gets NULL. Either failure is reported as
       -ENOMEM. */
    if (s == NULL || pipe (s->pipe_fds) != 0)
    {
        free (s);
        return -ENOMEM;
    }
    *seq = (snd_seq_t*) s;
    return 0;
}

/* Closes both pipe ends and frees the handle. It expects a handle made by the snd_seq_open above,
   since it reads the pipe descriptors straight from it. */
int snd_seq_close (snd_seq_t* seq)
{
    struct stub_seq* s = (struct stub_seq*) seq;
    close (s->pipe_fds[0]);
    close (s->pipe_fds[1]);
    free (s);
    return 0;
}

/* Every handle reports the same client number. */
int snd_seq_client_id (snd_seq_t* seq) { (void) seq; return 128; }
int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { (void) seq; (void) name; return 0; }
/* ALSA returns the new port's number. Here every port the host creates comes back as port 0. */
int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) seq; (void) name; (void) caps; (void) type;
    return 0;
}
int snd_seq_delete_simple_port (snd_seq_t* seq, int port) { (void) seq; (void) port; return 0; }
/* Likewise every queue allocated is queue 0. */
int snd_seq_alloc_queue (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_free_queue (snd_seq_t* seq, int q) { (void) seq; (void) q; return 0; }
int snd_seq_control_queue (snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{
    (void) seq; (void) q; (void) type; (void) value; (void) ev;
    return 0;
}
int snd_seq_drain_output (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_input (snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_output (snd_seq_t* seq) { (void) seq; return 0; }
/* The nonblocking "nothing yet" answer, with *ev cleared, so a host's read loop ends at once
   without an event. */
int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** ev) { (void) seq; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { (void) seq; (void) fetch; return 0; }
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq; (void) ev; return 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq; (void) ev; return 0; }
/* No other client is ever found, and the info record is left as the caller allocated it. */
int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info)
{
    (void) seq; (void) client; (void) info;
    return -ENOENT;
}
int snd_seq_get_any_port_info (snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info)
{
    (void) seq; (void) client; (void) port; (void) info;
    return -ENOENT;
}
/* Reports success but fills nothing, so the caller reads back whatever its record already held. */
int snd_seq_get_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    (void) seq; (void) port; (void) info;
    return 0;
}
int snd_seq_set_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    (void) seq; (void) port; (void) info;
    return 0;
}
int snd_seq_get_queue_status (snd_seq_t* seq, int q, snd_seq_queue_status_t* status)
{
    (void) seq; (void) q; (void) status;
    return 0;
}
int snd_seq_get_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) seq; (void) q; (void) tempo;
    return 0;
}
int snd_seq_set_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) seq; (void) q; (void) tempo;
    return 0;
}
int snd_seq_set_queue_timer (snd_seq_t* seq, int q, snd_seq_queue_timer_t* timer)
{
    (void) seq; (void) q; (void) timer;
    return 0;
}
/* One descriptor, matching the single one snd_seq_poll_descriptors fills in. */
int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { (void) seq; (void) events; return 1; }
int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    struct stub_seq* s = (struct stub_seq*) seq;
    /* With no room, nothing is filled and 0 is returned. */
    if (space < 1)
        return 0;
    pfds[0].fd = s->pipe_fds[0];
    pfds[0].events = events;
    /* Cleared so that a caller checking revents without polling sees nothing pending. */
    pfds[0].revents = 0;
    return 1;
}
/* These enumeration calls end at the first step, so the host lists no clients, ports or
   subscribers. */
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info) { (void) seq; (void) info; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info) { (void) seq; (void) info; return -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* subs) { (void) seq; (void) subs; return -ENOENT; }
int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* rm) { (void) seq; (void) rm; return 0; }
int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { (void) seq; (void) sub; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { (void) seq; (void) sub; return 0; }
/* What a plug-in's MIDI code in the same process asks of the sequencer. */
int snd_seq_nonblock (snd_seq_t* seq, int nonblock) { (void) seq; (void) nonblock; return 0; }
/* Connections succeed without linking anything, so the plug-in's MIDI setup goes on as if
   connected. */
int snd_seq_connect_from (snd_seq_t* seq, int port, int client, int sport)
{
    (void) seq; (void) port; (void) client; (void) sport;
    return 0;
}
int snd_seq_connect_to (snd_seq_t* seq, int port, int client, int dport)
{
    (void) seq; (void) port; (void) client; (void) dport;
    return 0;
}
/* Returns success and leaves the info record untouched. */
int snd_seq_system_info (snd_seq_t* seq, snd_seq_system_info_t* info) { (void) seq; (void) info; return 0; }
