// The router step against a small gateway on loopback, so the UPnP client runs for real:
// search, external address, mapping, refusals, and the deletion when the session ends.
#include <gtest/gtest.h>

#include "sessions/router.h"
#include "sessions/session_slot.h"
#include "sessions/tests/fake_gateway.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

TEST(PublicAddressTest, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0.0.0.0", false},       {"0.1.2.3", true},         {"10.1.2.3", false},    {"127.0.0.1", false},
      {"169.254.9.9", false},   {"172.16.0.1", false},     {"172.31.255.255", false}, {"172.32.0.1", true},
      {"192.168.0.2", false},   {"100.64.0.1", false},     {"100.127.255.255", false}, {"100.128.0.1", true},
      {"203.0.113.7", true},    {"::", false},             {"::1", false},         {"2001:db8::1", true},
      {"fe80::1", true},        {"8.8.8.8", true},
  };
  // Streaming the address into the check names the failing row, since the loop shares one line for
  // every case.
  for (const auto& [address, internet] : cases) EXPECT_EQ(is_internet_address(address), internet) << address;
}

class Router : public SessionTest {
 protected:
  // Unlike the fixture's host(), this passes 1000 ms as the second HostOptions value instead of
  // quick_host's 50 ms, the wait the fixture calls the gateway search.
  HostingInfo host_with_router() {
    auto hosted = host_session(host_app, HostOptions{10000ms, 1000ms});
    EXPECT_TRUE(std::holds_alternative<HostingInfo>(hosted));
    return std::get<HostingInfo>(hosted);
  }
  // The slot is read under SESSION.lock, the same lock that guards it wherever SESSION.slot is
  // taken.
  static SessionMode mode() {
    std::lock_guard guard(SESSION.lock);
    return SESSION.slot.mode;
  }
};

// The gateway is created before hosting so the search finds it. The mapping must use the same port
// outside and in, with lease 0. It is deleted only by leave_session, and a second leave sends no
// second deletion.
TEST_F(Router, MappingMadeGivesThePublicAddressAndIsDeletedOnLeaving) {
  FakeGateway gateway;
  HostingInfo info = host_with_router();
  EXPECT_EQ(info.public_address, "203.0.113.7");
  EXPECT_FALSE(info.router);
  EXPECT_EQ(mode(), SessionMode::Mapped);

  // actions_named gives the gateway's recorded requests for one action in order; value_of reads
  // one argument out of a request's body.
  auto added = gateway.actions_named("AddPortMapping");
  ASSERT_EQ(added.size(), 1u);
  const std::string& body = added[0].body;
  EXPECT_EQ(FakeGateway::value_of(body, "NewExternalPort"), std::to_string(info.port));
  EXPECT_EQ(FakeGateway::value_of(body, "NewInternalPort"), std::to_string(info.port));
  EXPECT_EQ(FakeGateway::value_of(body, "NewProtocol"), "TCP");
  EXPECT_EQ(FakeGateway::value_of(body, "NewInternalClient"), "127.0.0.1");
  EXPECT_EQ(FakeGateway::value_of(body, "NewPortMappingDescription"), "Kivo - Kivos session");
  EXPECT_EQ(FakeGateway::value_of(body, "NewLeaseDuration"), "0");
  EXPECT_TRUE(gateway.actions_named("DeletePortMapping").empty());

  // The deletion is counted right after leave_session returns, so leaving waits for the gateway's
  // answer before it comes back.
  leave_session();
  auto deleted = gateway.actions_named("DeletePortMapping");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(FakeGateway::value_of(deleted[0].body, "NewExternalPort"), std::to_string(info.port));
  EXPECT_EQ(FakeGateway::value_of(deleted[0].body, "NewProtocol"), "TCP");
  EXPECT_EQ(FakeGateway::value_of(deleted[0].body, "NewRemoteHost"), "");
  leave_session();
  EXPECT_EQ(gateway.actions_named("DeletePortMapping").size(), 1u) << "a second leave asks nothing";
}

TEST_F(Router, RefusedMappingNamesThePortAndTheReasonAndIsNotDeleted) {
  FakeGateway gateway;
  // The gateway now answers AddPortMapping with this error code instead of accepting it.
  gateway.refuse_mapping = 718;
  HostingInfo info = host_with_router();
  EXPECT_FALSE(info.public_address);
  ASSERT_TRUE(info.router);
  // rfind at position 0 only matches a prefix. The size check against a text with a five-digit
  // port requires some reason between the parentheses.
  EXPECT_EQ(info.router->rfind("the router would not open port " + std::to_string(info.port) + " (", 0), 0u) << *info.router;
  EXPECT_EQ(info.router->back(), ')');
  EXPECT_GT(info.router->size(), std::string("the router would not open port 47017 ()").size());
  EXPECT_EQ(mode(), SessionMode::Unmapped);
  // The search count is kept from before leaving, so an unchanged count shows an Unmapped session
  // leaves without looking for the gateway.
  int searches = gateway.searches();
  leave_session();
  EXPECT_EQ(gateway.searches(), searches) << "no search when nothing was mapped";
  EXPECT_TRUE(gateway.actions_named("DeletePortMapping").empty());
}

TEST_F(Router, ExternalAddressNotOnTheInternetAsksNoMapping) {
  // One address from the shared range and one private one. Each round waits for every session
  // thread to end before its gateway goes out of scope.
  for (std::string address : {"100.64.0.1", "192.168.0.2"}) {
    FakeGateway gateway;
    gateway.external_address = address;
    HostingInfo info = host_with_router();
    EXPECT_EQ(info.router, "the router's own address is " + address +
                               ", which is not on the internet - there is a second router in front of it (often the "
                               "provider's), so a port forward will not reach you either");
    EXPECT_FALSE(info.public_address);
    EXPECT_TRUE(gateway.actions_named("AddPortMapping").empty());
    leave_session();
    ASSERT_TRUE(eventually([] { return running_session_threads() == 0; }));
  }
}

TEST_F(Router, SharedRangeEndsBelow100_128) {
  FakeGateway gateway;
  gateway.external_address = "100.128.0.1";
  HostingInfo info = host_with_router();
  EXPECT_EQ(info.public_address, "100.128.0.1");
  EXPECT_EQ(gateway.actions_named("AddPortMapping").size(), 1u);
}

// Without an external address the step stops before asking for any mapping.
TEST_F(Router, GatewayThatWillNotSayItsAddress) {
  FakeGateway gateway;
  gateway.refuse_external_address = true;
  HostingInfo info = host_with_router();
  EXPECT_EQ(info.router, "the router would not say its address on the internet");
  EXPECT_TRUE(gateway.actions_named("AddPortMapping").empty());
}

// The gateway is destroyed while the session is still Mapped, so leaving must search for it and
// find nothing. The timing bounds check that it waits but gives up, and the mode returns to Idle
// all the same.
TEST_F(Router, LeavingWithoutAGatewayGivesUpAfterTheSearch) {
  {
    FakeGateway gateway;
    host_with_router();
    ASSERT_EQ(mode(), SessionMode::Mapped);
  }
  auto started = std::chrono::steady_clock::now();
  leave_session();
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 6000ms);
  EXPECT_EQ(mode(), SessionMode::Idle);
}

}  // namespace
}  // namespace kivo
