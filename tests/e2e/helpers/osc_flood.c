// A flood of UDP datagrams for the tests, sent in batches on a paced clock so that the sender
// itself takes little of the machine:
//
//   osc_flood PORT PER_SECOND SECONDS PACKET_HEX [CONNECT_HEX]
//
// Sends PACKET (its bytes in hex) to 127.0.0.1:PORT, PER_SECOND of them for SECONDS. With
// CONNECT, first sends that packet and waits up to 10 s for any reply. Prints the number sent and
// exits 0; 1 when a socket fails or no reply came.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

enum { batch = 64, max_packet = 1024 };

static size_t from_hex(const char* hex, unsigned char* bytes) {
  size_t length = strlen(hex) / 2;
  if (length > max_packet) {
    length = max_packet;
  }
  for (size_t i = 0; i < length; ++i) {
    unsigned int byte = 0;
    sscanf(hex + 2 * i, "%2x", &byte);
    bytes[i] = (unsigned char)byte;
  }
  return length;
}

static double now_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: osc_flood PORT PER_SECOND SECONDS PACKET_HEX [CONNECT_HEX]\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  const double per_second = atof(argv[2]);
  const double seconds = atof(argv[3]);
  static unsigned char packet[max_packet];
  const size_t length = from_hex(argv[4], packet);

  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port)};
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (fd < 0 || connect(fd, (struct sockaddr*)&to, sizeof to) != 0) {
    perror("osc_flood: socket");
    return 1;
  }
  if (argc > 5) {
    static unsigned char hello[max_packet];
    const size_t hello_length = from_hex(argv[5], hello);
    unsigned char reply[max_packet];
    struct pollfd wait = {.fd = fd, .events = POLLIN};
    if (send(fd, hello, hello_length, 0) < 0 || poll(&wait, 1, 10000) != 1 ||
        recv(fd, reply, sizeof reply, 0) < 0) {
      fprintf(stderr, "osc_flood: no reply to the connect packet\n");
      return 1;
    }
  }

  struct iovec piece = {.iov_base = packet, .iov_len = length};
  struct mmsghdr messages[batch];
  memset(messages, 0, sizeof messages);
  for (int i = 0; i < batch; ++i) {
    messages[i].msg_hdr.msg_iov = &piece;
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const double start = now_seconds();
  long sent = 0;
  for (;;) {
    const double elapsed = now_seconds() - start;
    if (elapsed >= seconds) {
      break;
    }
    long due = (long)(elapsed * per_second) - sent;
    while (due > 0) {
      const int count = sendmmsg(fd, messages, due < batch ? (unsigned int)due : batch, 0);
      if (count <= 0) {
        break; // the receiver's queue is full: its datagrams are lost, as on a network
      }
      sent += count;
      due -= count;
    }
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  printf("%ld\n", sent);
  return 0;
}
