// The connection rules on a clock the tests set: each case a timeline of
// what the socket says, in milliseconds, and the verdict at its end.
#include "server/connection_rules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillow::server {
namespace {

using std::chrono::milliseconds;

ConnectionLimits Limits(int64_t min_rate = 500) {
  ConnectionLimits limits;
  limits.header_timeout = milliseconds(10000);
  limits.idle_timeout = milliseconds(60000);
  limits.body_allowance = milliseconds(20000);
  limits.send_allowance = milliseconds(20000);
  limits.min_rate = min_rate;
  return limits;
}

// One moment of a timeline: the time, what the connection now waits for
// (when it changes), the body bytes that came, what the socket says, and the
// size of a request header that came whole.
struct Step {
  int64_t at_ms;
  std::optional<Waiting> await;
  uint64_t body = 0;
  uint64_t received = 0;
  uint64_t acked = 0;
  uint64_t unacknowledged = 0;
  uint64_t header = 0;
};

struct Case {
  const char* label;
  std::vector<Step> steps;
  Verdict::Kind expected;
  const char* fault = "";  // a part of what the log says
  int64_t min_rate = 500;
};

// Runs a timeline, checking every quarter of a second between its steps as
// the watchdog does; the verdict of the first check that is no kKeep, or of
// the last.
Verdict RunTimeline(const std::vector<Step>& steps, ConnectionLimits limits = Limits()) {
  const RuleTime origin{};
  auto progress = [](const Step& step) {
    return SocketProgress{step.received, step.acked, step.unacknowledged};
  };
  ConnectionDeadlines deadlines(limits, origin, SocketProgress{});
  Verdict verdict;
  int64_t now = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    for (; now < step.at_ms; now += 250) {
      verdict = deadlines.Check(origin + milliseconds(now),
                                i == 0 ? SocketProgress{} : progress(steps[i - 1]));
      if (verdict.kind != Verdict::Kind::kKeep) return verdict;
    }
    now = step.at_ms;
    if (step.await) deadlines.Await(*step.await, origin + milliseconds(now), progress(step));
    if (step.header > 0) deadlines.AddHeader(step.header);
    deadlines.AddBody(step.body);
    verdict = deadlines.Check(origin + milliseconds(now), progress(step));
    if (verdict.kind != Verdict::Kind::kKeep) return verdict;
  }
  return verdict;
}

TEST(ConnectionDeadlines, HoldEachWaitToItsRule) {
  const auto kKeep = Verdict::Kind::kKeep;
  const auto kCut = Verdict::Kind::kCut;
  const auto kQuiet = Verdict::Kind::kCloseQuietly;
  const Case cases[] = {
      // The header.
      {"a new connection that sends nothing is idle until its idle time", {{59000, {}}}, kKeep},
      {"an idle connection is closed quietly", {{60000, {}}}, kQuiet},
      {"a header trickled from the start is cut at its deadline",
       {{0, {}, 0, 10}, {5000, {}, 0, 20}, {10000, {}, 0, 30}},
       kCut,
       "sent no whole request header within 10000 ms"},
      {"a header begun late has its whole time from its first byte, past the idle time",
       {{55000, {}, 0, 10}, {64000, {}, 0, 20}},
       kKeep},
      {"and is cut at its end", {{55000, {}, 0, 10}, {65000, {}, 0, 20}}, kCut, "header within"},
      // The body.
      {"a body at the minimum rate goes on",
       {{0, Waiting::kBody},
        {10000, {}, 5000},
        {20000, {}, 5000},
        {30000, {}, 5000},
        {40000, {}, 5000},
        {50000, {}, 5000},
        {60000, {}, 5000}},
       kKeep},
      {"a body that stops keeps its allowance and a second for every min-rate bytes",
       {{0, Waiting::kBody}, {1000, {}, 1000}, {21999, {}}},
       kKeep},
      {"and is cut after them",
       {{0, Waiting::kBody}, {1000, {}, 1000}, {22250, {}}},
       kCut,
       "sent 1000 bytes of its body in 22"},
      {"a burst buys no long stall",
       {{0, Waiting::kBody}, {100, {}, 2000000}, {30000, {}, 6}, {41000, {}}},
       kCut,
       "sent only 6 bytes of its body in the last 2"},
      {"a phone on a poor link: 3 KB/s with pauses of 5 s",
       {{0, Waiting::kBody},
        {5000, {}, 15000},
        {10000, {}, 0},
        {15000, {}, 15000},
        {20000, {}, 0},
        {25000, {}, 15000},
        {30000, {}, 0},
        {35000, {}, 15000},
        {40000, {}, 0},
        {45000, {}, 15000},
        {50000, {}, 0},
        {55000, {}, 15000}},
       kKeep},
      {"a body never judged while its program runs",
       {{0, Waiting::kBody}, {100, Waiting::kProgram, 10}, {600000, {}}},
       kKeep},
      // The reply, by what the client has acknowledged.
      {"a reply read at the minimum rate goes on",
       {{0, Waiting::kReply, 0, 100, 0, 100000, 100},
        {10000, {}, 0, 100, 5000, 100000},
        {20000, {}, 0, 100, 10000, 100000},
        {30000, {}, 0, 100, 15000, 100000},
        {40000, {}, 0, 100, 20000, 100000}},
       kKeep},
      {"a reply taken in a burst and then a few bytes a window is cut",
       {{0, Waiting::kReply, 0, 100, 0, 4000000, 100},
        {500, {}, 0, 100, 2000000, 2000000},
        {19000, {}, 0, 100, 2000006, 1999994},
        {38000, {}, 0, 100, 2000012, 1999988},
        {41000, {}, 0, 100, 2000012, 1999988}},
       kCut,
       "took only 6 bytes of its reply in the last "},
      {"a reply nobody reads is cut",
       {{0, Waiting::kReply, 0, 100, 0, 50000, 100}, {20000, {}, 0, 100, 0, 50000}},
       kCut,
       "took nothing of its reply for 20000 ms"},
      {"a reply the client still reads after the last byte left the server",
       {{0, Waiting::kReply, 0, 100, 0, 4000000, 100},
        {1000, Waiting::kDraining, 0, 100, 0, 4000000},
        {11000, {}, 0, 100, 1500000, 2500000},
        {21000, {}, 0, 100, 3000000, 1000000},
        {31000, {}, 0, 100, 3900000, 100000}},
       kKeep},
      {"once the reply is taken the connection is idle, not late with a header",
       {{0, Waiting::kReply, 0, 100, 0, 400000, 100},
        {1000, Waiting::kDraining, 0, 100, 0, 400000},
        {5000, {}, 0, 100, 400000, 0},
        {64000, {}, 0, 100, 400000, 0}},
       kKeep},
      {"and closed quietly at its idle time after that",
       {{0, Waiting::kReply, 0, 100, 0, 400000, 100},
        {1000, Waiting::kDraining, 0, 100, 0, 400000},
        {5000, {}, 0, 100, 400000, 0},
        {65000, {}, 0, 100, 400000, 0}},
       kQuiet},
      {"a next request begun after the reply has its header deadline",
       {{0, Waiting::kReply, 0, 100, 0, 400, 100},
        {10, Waiting::kDraining, 0, 100, 400, 0},
        {1000, {}, 0, 130, 400, 0},
        {11000, {}, 0, 140, 400, 0}},
       kCut,
       "sent no whole request header within 10000 ms"},
      // A request's bytes beyond those its header and body used are the
      // next request's, however they came.
      {"a half header pipelined behind a request has its whole time from that request's end",
       {{0, Waiting::kBody, 0, 130, 0, 0, 100},
        {0, Waiting::kProgram},
        {5000, Waiting::kReply, 0, 130, 0, 400},
        {5010, Waiting::kDraining, 0, 130, 400, 0},
        {15000, {}, 0, 130, 400, 0}},
       kKeep},
      {"and is cut at its end, not at the idle time",
       {{0, Waiting::kBody, 0, 130, 0, 0, 100},
        {0, Waiting::kProgram},
        {5000, Waiting::kReply, 0, 130, 0, 400},
        {5010, Waiting::kDraining, 0, 130, 400, 0},
        {15250, {}, 0, 130, 400, 0}},
       kCut,
       "sent no whole request header within 10000 ms"},
      {"a CR LF after each form's body (as browsers once sent) begins no request",
       {{0, Waiting::kBody, 0, 155, 0, 0, 100},
        {0, {}, 53},
        {10, Waiting::kProgram},
        {20, Waiting::kReply, 0, 155, 0, 400},
        {30, Waiting::kDraining, 0, 155, 400, 0},
        {30000, Waiting::kBody, 0, 310, 400, 0, 100},
        {30000, {}, 53},
        {30010, Waiting::kProgram},
        {30020, Waiting::kReply, 0, 310, 400, 400},
        {30030, Waiting::kDraining, 0, 310, 800, 0},
        {90250, {}, 0, 310, 800, 0}},
       kQuiet},
      {"an empty line before a request line (which the library skips) begins no next request",
       {{0, Waiting::kBody, 0, 102, 0, 0, 100},
        {10, Waiting::kProgram},
        {20, Waiting::kReply, 0, 102, 0, 400},
        {30, Waiting::kDraining, 0, 102, 400, 0},
        {30000, Waiting::kBody, 0, 204, 400, 0, 100},
        {30010, Waiting::kProgram},
        {30020, Waiting::kReply, 0, 204, 400, 400},
        {30030, Waiting::kDraining, 0, 204, 800, 0},
        {90250, {}, 0, 204, 800, 0}},
       kQuiet},
      // The clock of a client taking nothing is the connection's: a
      // hundred GETs pipelined whose replies it leaves unread, then a HEAD
      // every 4 s.
      {"a client that takes nothing of its replies is cut whatever it sends meanwhile",
       {{0, Waiting::kBody, 0, 3000, 0, 0, 3000},
        {0, Waiting::kReply, 0, 3000, 0, 1000000},
        {10, Waiting::kDraining, 0, 3000, 4000, 996000},
        {4000, Waiting::kBody, 0, 3030, 4000, 996000, 30},
        {4000, Waiting::kReply, 0, 3030, 4000, 996100},
        {4001, Waiting::kDraining, 0, 3030, 4000, 996100},
        {8000, Waiting::kBody, 0, 3060, 4000, 996100, 30},
        {8000, Waiting::kReply, 0, 3060, 4000, 996200},
        {8001, Waiting::kDraining, 0, 3060, 4000, 996200},
        {12000, Waiting::kBody, 0, 3090, 4000, 996200, 30},
        {12000, Waiting::kReply, 0, 3090, 4000, 996300},
        {12001, Waiting::kDraining, 0, 3090, 4000, 996300},
        {16000, Waiting::kBody, 0, 3120, 4000, 996300, 30},
        {16000, Waiting::kReply, 0, 3120, 4000, 996400},
        {16001, Waiting::kDraining, 0, 3120, 4000, 996400},
        {20000, Waiting::kBody, 0, 3150, 4000, 996400, 30},
        {20000, Waiting::kReply, 0, 3150, 4000, 996500},
        {20001, Waiting::kDraining, 0, 3150, 4000, 996500},
        {24000, {}, 0, 3150, 4000, 996500}},
       kCut,
       "took nothing of its reply for 20000 ms"},
      {"as is one that takes too little of them, whatever it sends meanwhile",
       {{0, Waiting::kBody, 0, 3000, 0, 0, 3000},
        {0, Waiting::kReply, 0, 3000, 0, 1000000},
        {10, Waiting::kDraining, 0, 3000, 0, 1000000},
        {10000, Waiting::kBody, 0, 3030, 2000, 998000, 30},
        {10000, Waiting::kReply, 0, 3030, 2000, 998100},
        {10001, Waiting::kDraining, 0, 3030, 2000, 998100},
        {20000, Waiting::kBody, 0, 3060, 4000, 996100, 30},
        {20000, Waiting::kReply, 0, 3060, 4000, 996200},
        {20001, Waiting::kDraining, 0, 3060, 4000, 996200},
        {30000, {}, 0, 3060, 4000, 996200}},
       kCut,
       "took 4000 bytes of its reply in 28001 ms, slower than 500 bytes a second"},
      {"and while the program of its next request runs",
       {{0, Waiting::kBody, 0, 3000, 0, 0, 3000},
        {0, Waiting::kReply, 0, 3000, 0, 1000000},
        {10, Waiting::kDraining, 0, 3000, 4000, 996000},
        {4000, Waiting::kBody, 0, 3030, 4000, 996000, 30},
        {4000, Waiting::kProgram, 0, 3030, 4000, 996000},
        {24000, {}, 0, 3030, 4000, 996000}},
       kCut,
       "took nothing of its reply for 20000 ms"},
      // Seconds earned by many gigabytes at the least rate there is.
      {"a reply of 10 GB taken fast at a minimum rate of 1 byte a second goes on",
       {{0, Waiting::kReply, 0, 100, 0, 4000000, 100},
        {5000, {}, 0, 100, 5000000000, 4000000},
        {10000, {}, 0, 100, 10000000000, 4000000}},
       kKeep,
       "",
       1},
      {"and one that then stops is cut when it takes nothing for the allowance",
       {{0, Waiting::kReply, 0, 100, 0, 4000000, 100},
        {10000, {}, 0, 100, 10000000000, 4000000},
        {30000, {}, 0, 100, 10000000000, 4000000}},
       kCut,
       "took nothing of its reply for 20000 ms",
       1},
  };
  for (const Case& c : cases) {
    Verdict verdict = RunTimeline(c.steps, Limits(c.min_rate));
    EXPECT_EQ(verdict.kind, c.expected) << c.label << ": " << verdict.fault;
    EXPECT_NE(verdict.fault.find(c.fault), std::string::npos) << c.label << ": " << verdict.fault;
  }
}

TEST(ConnectionDeadlines, TimeTheServerDidNotRunIsNoClients) {
  const RuleTime origin{};
  LatenessMeter lateness(milliseconds(250), origin);
  ConnectionDeadlines header(Limits(), origin, SocketProgress{10, 0, 0});
  EXPECT_EQ(header.Check(origin, SocketProgress{10, 0, 0}).kind, Verdict::Kind::kKeep);
  // Checks on time, then one 30 s late: the server was stopped.
  for (int64_t at = 250; at <= 2000; at += 250) {
    EXPECT_EQ(lateness.Lost(origin + milliseconds(at)), RuleClock::duration::zero()) << at;
  }
  const RuleTime late = origin + milliseconds(32250);
  const RuleClock::duration lost = lateness.Lost(late);
  EXPECT_EQ(lost, milliseconds(30000));
  header.Shift(lost);
  EXPECT_EQ(header.Check(late, SocketProgress{10, 0, 0}).kind, Verdict::Kind::kKeep);
  EXPECT_EQ(header.Check(origin + milliseconds(40250), SocketProgress{10, 0, 0}).kind,
            Verdict::Kind::kCut);
  // A check a little late (within a second) loses nothing.
  EXPECT_EQ(lateness.Lost(late + milliseconds(1200)), RuleClock::duration::zero());
}

sockaddr_storage Address(const char* text) {
  sockaddr_storage storage{};
  if (::inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr) == 1) {
    storage.ss_family = AF_INET;
  } else if (::inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr) ==
             1) {
    storage.ss_family = AF_INET6;
  }
  return storage;
}

TEST(ClientKey, CountsAnIpv6HostByItsNetwork) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto& c : cases) {
    sockaddr_storage address = Address(c.address);
    EXPECT_EQ(ClientKey(reinterpret_cast<const sockaddr*>(&address), sizeof address), c.key)
        << c.address;
    // The client a trusted proxy names in X-Real-IP, counted the same way.
    EXPECT_EQ(ClientKeyOf(c.address), c.key) << c.address;
  }
  EXPECT_EQ(ClientKeyOf("not an address"), "");
}

TEST(ClientShares, NoClientHoldsMoreThanItsConnections) {
  ClientShares shares(2, 100 << 20, 32 << 20);
  // Connections: two of a client, then none; a trusted proxy is not counted.
  int connections[14];
  const ClientShares::ClosedByClient open = [](const std::vector<ClientShares::ConnectionToken>&) {
    return std::vector<ClientShares::ConnectionToken>();
  };
  EXPECT_TRUE(shares.AdmitConnection("a", false, &connections[0], open));
  EXPECT_TRUE(shares.AdmitConnection("a", false, &connections[1], open));
  EXPECT_FALSE(shares.AdmitConnection("a", false, &connections[2], open));
  EXPECT_TRUE(shares.AdmitConnection("b", false, &connections[3], open));
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(shares.AdmitConnection("proxy", true, &connections[4 + i], open));
  }
  shares.ReleaseConnection("a", false, &connections[0]);
  EXPECT_TRUE(shares.AdmitConnection("a", false, &connections[2], open));
}

TEST(ClientShares, ARequestHoldsItsFilesAtTheirSizeOnDisk) {
  const struct {
    uint64_t bytes;
    uint64_t block;
    uint64_t on_disk;  // whole blocks, and a folder entry of 64 bytes
  } cases[] = {
      {0, 4096, 4160},    {1, 4096, 4160},      {4096, 4096, 4160},
      {4097, 4096, 8256}, {10000, 4096, 12352}, {1, 65536, 65600},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileOnDisk(c.bytes, c.block), c.on_disk) << c.bytes << " in blocks of " << c.block;
  }
}

TEST(ClientShares, NoClientHoldsMoreThanItsShareAndBigRequestsLeaveAQuarterToSmallOnes) {
  using Hold = ClientShares::Hold;
  constexpr uint64_t K = 1024;
  // A budget of 1 MiB: big requests take at most 768 KiB of it; a client's
  // share is 320 KiB.
  ClientShares shares(32, 1024 * K, 320 * K);
  struct Step {
    const char* label;
    int holding;  // which request
    const char* client;
    uint64_t bytes;  // what it asks to hold in all (0: it goes)
    Hold hold;
  };
  const Step steps[] = {
      {"a big request", 0, "a", 200 * K, Hold::kHeld},
      {"a second one past the client's share", 1, "a", 200 * K, Hold::kFull},
      {"a small one of the same client, within its share", 1, "a", 12 * K, Hold::kHeld},
      {"a request larger than a client's share", 2, "b", 320 * K + 1, Hold::kTooLarge},
      {"another client's request of its whole share", 2, "b", 320 * K, Hold::kHeld},
      {"big requests up to three quarters of the budget", 3, "c", 236 * K, Hold::kHeld},
      {"a big request past three quarters", 4, "d", 20 * K, Hold::kFull},
      {"a small request in the last quarter", 4, "d", 16 * K, Hold::kHeld},
      {"a small request growing big (its body in chunks, or its form's files)", 4, "d", 16 * K + 1,
       Hold::kFull},
      {"a small request of a client that holds its share", 5, "b", 4 * K, Hold::kFull},
      {"a big request going", 3, "c", 0, Hold::kHeld},
      {"a big request in the room it left", 6, "d", 200 * K, Hold::kHeld},
      {"a big request growing up to three quarters", 6, "d", 220 * K, Hold::kHeld},
      {"a big request growing past three quarters", 6, "d", 220 * K + 1, Hold::kFull},
  };
  DiskHolding holdings[7];
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    DiskHolding& holding = holdings[step.holding];
    if (step.bytes == 0) {
      holding.Reset();
      continue;
    }
    const uint64_t before = holding.bytes();
    EXPECT_EQ(holding.Cover(&shares, step.client, step.bytes), step.hold);
    EXPECT_EQ(holding.bytes(), step.hold == Hold::kHeld ? step.bytes : before);
  }
  EXPECT_EQ(shares.held(), (212 + 320 + 16 + 220) * K);
  for (DiskHolding& holding : holdings) holding.Reset();
  EXPECT_EQ(shares.held(), 0u);
}

// At the defaults (--max-spool of 256 MiB, a client's share 32 MiB), the
// quarter kept for small requests holds one on every one of the 4,096
// connections, whatever big requests hold.
TEST(ClientShares, TheQuarterKeptForSmallRequestsHoldsOneOnEveryConnection) {
  using Hold = ClientShares::Hold;
  constexpr uint64_t MiB = 1 << 20;
  ClientShares shares(32, 256 * MiB, 32 * MiB);
  // A form of the dialogue: its folder, its content file and its profile.
  const uint64_t form = FileOnDisk(0, 4096) + FileOnDisk(300, 4096) + FileOnDisk(2000, 4096);
  EXPECT_LE(form, ClientShares::kSmallRequest);
  std::vector<std::unique_ptr<DiskHolding>> held;
  auto hold = [&](const std::string& client, uint64_t bytes) {
    held.push_back(std::make_unique<DiskHolding>());
    return held.back()->Cover(&shares, client, bytes);
  };
  // Big bodies of 8 MiB, each client up to its share, until no more fit.
  int big = 0;
  for (int client = 0; client < 16; ++client) {
    for (int i = 0; i < 8; ++i) big += hold("big" + std::to_string(client), 8 * MiB) == Hold::kHeld;
  }
  EXPECT_EQ(big, 24) << "three quarters of the budget";
  int small = 0;
  for (int client = 0; client < 128; ++client) {
    for (int i = 0; i < 32; ++i) {
      small += hold("small" + std::to_string(client), ClientShares::kSmallRequest) == Hold::kHeld;
    }
  }
  EXPECT_EQ(small, 4096);
  EXPECT_EQ(hold("one more", ClientShares::kSmallRequest), Hold::kFull);
  held.clear();
  EXPECT_EQ(shares.held(), 0u);
}

// A client at its limit that has closed a connection, which waits for its
// next request, may open another at once: the one it closed stops counting
// then, not when the library reports its close.
TEST(ClientShares, AConnectionItsClientHasClosedStopsCountingAtTheClientsLimit) {
  ClientShares shares(3, 100 << 20, 32 << 20);
  int a[5];
  int b[1];
  std::set<ClientShares::ConnectionToken> closed;  // what the sockets say
  std::vector<ClientShares::ConnectionToken> asked;
  const ClientShares::ClosedByClient closed_by_client =
      [&](const std::vector<ClientShares::ConnectionToken>& connections) {
        std::vector<ClientShares::ConnectionToken> found;
        for (ClientShares::ConnectionToken connection : connections) {
          asked.push_back(connection);
          if (closed.count(connection) != 0) found.push_back(connection);
        }
        return found;
      };
  EXPECT_TRUE(shares.AdmitConnection("b", false, &b[0], closed_by_client));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(shares.AdmitConnection("a", false, &a[i], closed_by_client)) << i;
  }
  EXPECT_TRUE(asked.empty()) << "below its limit, no socket of the client is looked at";

  // At its limit, with none of its connections closed: refused, having
  // looked at its own connections alone.
  closed.insert(&b[0]);
  EXPECT_FALSE(shares.AdmitConnection("a", false, &a[3], closed_by_client));
  EXPECT_EQ(std::set<ClientShares::ConnectionToken>(asked.begin(), asked.end()),
            (std::set<ClientShares::ConnectionToken>{&a[0], &a[1], &a[2]}));

  // It closes one: the next is let in at once.
  closed.insert(&a[1]);
  EXPECT_TRUE(shares.AdmitConnection("a", false, &a[3], closed_by_client));
  // The close of the one counted out, reported later, releases nothing: the
  // client still has three.
  shares.ReleaseConnection("a", false, &a[1]);
  EXPECT_FALSE(shares.AdmitConnection("a", false, &a[4], closed_by_client));
  // Nor is it counted out again, or asked about.
  asked.clear();
  EXPECT_FALSE(shares.AdmitConnection("a", false, &a[4], closed_by_client));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), &a[1]), 0);
  // A connection whose close is reported makes room as before.
  shares.ReleaseConnection("a", false, &a[0]);
  EXPECT_TRUE(shares.AdmitConnection("a", false, &a[4], closed_by_client));
}

}  // namespace
}  // namespace quillow::server
