// Frames on a socket pair: whole frames across partial writes, several frames read through one
// buffer, a peer that goes away mid-frame, a frame over the limit, and the read time-out.
#include "connector/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace connector {
namespace {

// Exercises the frame functions over a local socket pair, whose two ends this type opens and
// closes. A test writes at end a, from a second thread where the data may exceed what the socket
// holds, and reads at end b. A test that closes an end early sets it to -1, so that the destructor
// does not close the same number twice.
struct Pair {
  int a = -1, b = -1;
  Pair() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    a = sv[0];
    b = sv[1];
  }
  ~Pair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
};

TEST(Frame, LargeFramesArriveWhole) {
  Pair p;
  std::string big(3 * 1024 * 1024, '\0');
  // The factor is odd, so the bytes run through all 256 values before repeating, and a lost or
  // shifted piece shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31);
  // A blocking write of 3 MiB can stall until the other end reads, so writing and reading on one
  // thread could hang.
  std::thread writer([&] {
    EXPECT_TRUE(writeFrame(p.a, big));
    EXPECT_TRUE(writeFrame(p.a, ""));
  });
  std::string got;
  EXPECT_EQ(readFrame(p.b, got, 5000), FrameStatus::Ok);
  EXPECT_EQ(got, big);
  EXPECT_EQ(readFrame(p.b, got, 5000), FrameStatus::Ok);
  // got still holds the large frame before this read, so the check also proves that an empty frame
  // clears it.
  EXPECT_EQ(got, "");
  writer.join();
}

TEST(Frame, BufferedReaderTakesFramesThatArriveTogetherInTurn) {
  Pair p;
  std::string big(300 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  std::thread writer([&] {
    EXPECT_TRUE(writeFrame(p.a, "one"));
    EXPECT_TRUE(writeFrame(p.a, ""));
    EXPECT_TRUE(writeFrame(p.a, big));
    EXPECT_TRUE(writeFrame(p.a, std::string("\0\r\n", 3)));
    const unsigned char cut[] = {0, 0, 0, 9, 'x'};  // then the writer goes away mid-frame
    EXPECT_EQ(::write(p.a, cut, sizeof cut), ssize_t(sizeof cut));
    ::close(p.a);
    p.a = -1;
  });
  FrameReader reader(p.b);
  std::string got;
  for (const std::string& want :
       {std::string("one"), std::string(), big, std::string("\0\r\n", 3)}) {
    ASSERT_EQ(reader.next(got), FrameStatus::Ok);
    EXPECT_EQ(got, want);
  }
  // The buffer holds the head and 1 of 9 promised bytes here; a frame cut short is reported as
  // Closed, not handed out in part.
  EXPECT_EQ(reader.next(got), FrameStatus::Closed);
  writer.join();
}

TEST(Frame, TruncatedOversizedAndLateFrames) {
  {
    Pair p;
    const unsigned char head[] = {0, 0, 0, 10, 'a', 'b'};  // promises 10 bytes, sends 2
    ASSERT_EQ(::write(p.a, head, sizeof head), ssize_t(sizeof head));
    ::close(p.a);
    p.a = -1;
    std::string got;
    EXPECT_EQ(readFrame(p.b, got, 1000), FrameStatus::Closed);
  }
  {
    Pair p;
    ASSERT_TRUE(writeFrame(p.a, std::string(100, 'x')));
    std::string got;
    // The limit applies to the payload without its head: 100 bytes against 99.
    EXPECT_EQ(readFrame(p.b, got, 1000, 99), FrameStatus::TooLarge);
  }
  {
    Pair p;
    std::string got;
    EXPECT_EQ(readFrame(p.b, got, 50), FrameStatus::TimedOut);
    ::close(p.b);
    p.b = -1;
    EXPECT_FALSE(writeFrame(p.a, "nobody listens"));
  }
}

}  // namespace
}  // namespace connector
