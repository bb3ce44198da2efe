// A MIDI device for the tests: an ALSA sequencer client with one output port, connected to the
// port of the client named CLIENT, that sends one channel message there.
//
//   midi_send CLIENT note|cc|program CHANNEL(1-16) NUMBER VALUE
//
// Exits 0 once the message is delivered, 1 when the sequencer or CLIENT cannot be reached.
#include <alsa/asoundlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int find_client(snd_seq_t* seq, const char* name) {
  snd_seq_client_info_t* info;
  snd_seq_client_info_alloca(&info);
  snd_seq_client_info_set_client(info, -1);
  while (snd_seq_query_next_client(seq, info) >= 0) {
    if (strcmp(snd_seq_client_info_get_name(info), name) == 0) {
      return snd_seq_client_info_get_client(info);
    }
  }
  return -1;
}

// The first port of `client` that others may write to.
static int find_port(snd_seq_t* seq, int client) {
  snd_seq_port_info_t* info;
  snd_seq_port_info_alloca(&info);
  snd_seq_port_info_set_client(info, client);
  snd_seq_port_info_set_port(info, -1);
  const unsigned int wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  while (snd_seq_query_next_port(seq, info) >= 0) {
    if ((snd_seq_port_info_get_capability(info) & wanted) == wanted) {
      return snd_seq_port_info_get_port(info);
    }
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: midi_send CLIENT note|cc|program CHANNEL NUMBER VALUE\n");
    return 2;
  }
  const int channel = atoi(argv[3]) - 1;
  const int number = atoi(argv[4]);
  const int value = atoi(argv[5]);
  snd_seq_t* seq = NULL;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
    fprintf(stderr, "midi_send: the sequencer cannot be opened\n");
    return 1;
  }
  snd_seq_set_client_name(seq, "Trevalo test device");
  const int port =
      snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
  const int client = find_client(seq, argv[1]);
  const int target = client < 0 ? -1 : find_port(seq, client);
  if (port < 0 || target < 0 || snd_seq_connect_to(seq, port, client, target) < 0) {
    fprintf(stderr, "midi_send: no port of client %s to send to\n", argv[1]);
    snd_seq_close(seq);
    return 1;
  }
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_source(&event, port);
  snd_seq_ev_set_subs(&event);
  snd_seq_ev_set_direct(&event);
  if (strcmp(argv[2], "note") == 0) {
    snd_seq_ev_set_noteon(&event, channel, number, value);
  } else if (strcmp(argv[2], "cc") == 0) {
    snd_seq_ev_set_controller(&event, channel, number, value);
  } else {
    snd_seq_ev_set_pgmchange(&event, channel, number);
  }
  const int sent = snd_seq_event_output_direct(seq, &event);
  snd_seq_close(seq);
  return sent < 0 ? 1 : 0;
}
