// SPDX-License-Identifier: MIT
#include "Tests/App/AppModelHarness.h"
#include "Tests/Doubles/LogCapture.h"
#include "Tests/Doubles/Rows.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test::AppModelTest;
using test::FakeService;

TEST_F(AppModelTest, RegistersConnectsAndTellsPhonesOnce) {
  havePeer(phone, time.wall);
  listPairs({phone.deviceId()});
  service.hold(kRegister);
  start();
  EXPECT_EQ(model->connectionStatus().get(), ConnectionStatus::reconnecting);
  model->start();
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 1; }));
  service.release(kRegister);
  ASSERT_TRUE(until([&] { return isConnected() && service.count(kPairs) >= 2 && !reports().empty(); }));
  ASSERT_EQ(service.count(kRegister), 1u);
  const std::string body = service.bodies(kRegister)[0];
  EXPECT_NE(body.find(R"x("appVersion":"1.2 (3)")x"), std::string::npos);
  EXPECT_NE(body.find(R"("name":"desk")"), std::string::npos);
  const auto report = reports()[0];
  EXPECT_EQ(report.macName, "desk");
  EXPECT_EQ(report.state, ReadinessState::ready);
  EXPECT_EQ(report.appName, "Editor");
  EXPECT_EQ(report.deviceKind, "macMini");
  EXPECT_EQ(model->lastSeen(phone.deviceId()), 77);
  EXPECT_EQ(model->lastSeen("nobody"), std::nullopt);
}

TEST_F(AppModelTest, BacksOffFromTheServiceAndIsAwokenByAWake) {
  service.set(kRegister, FakeService::error(503, "busy"));
  start();
  const auto failedAttempt = [&](std::size_t attempts) {
    return until([&] { return service.count(kRegister) == attempts && offline() != nullptr; });
  };
  std::size_t attempts = 1;
  ASSERT_TRUE(failedAttempt(attempts));
  for (const int wait : {2, 4, 8, 16, 32, 60, 60}) {
    EXPECT_EQ(offline()->retryAt, time.source().now() + wait * 1000);
    EXPECT_EQ(model->connectionStatus().get(), ConnectionStatus::offline);
    time.advance(std::chrono::seconds(wait) - 1ms);
    ASSERT_TRUE(offline()) << wait;
    time.advance(1ms);
    ASSERT_TRUE(failedAttempt(++attempts)) << wait;
  }
  jitter = 0.5;
  systemEvents.wake();  // the clocks stand still, and yet there is an attempt
  ASSERT_TRUE(failedAttempt(++attempts));
  EXPECT_EQ(offline()->retryAt, time.source().now() + 1000);
  service.set(kRegister, {200, R"({"deviceId":"any","registeredAt":1})"});
  time.advance(1s);
  ASSERT_TRUE(until([&] { return isConnected(); }));
  systemEvents.wake();
  time.run();
  EXPECT_TRUE(is(Step::registered));
}

TEST_F(AppModelTest, AReplacedAttemptNeverOverwritesTheNewerOne) {
  service.set(kRegister, FakeService::error(403, "device_revoked"));
  service.hold(kRegister);
  start();
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 1; }));
  service.set(kRegister, {200, R"({"deviceId":"any","registeredAt":1})"});
  systemEvents.wake();
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 2; }));
  service.release(kRegister);
  ASSERT_TRUE(until([&] { return isConnected(); }));
  settle();
  EXPECT_TRUE(is(Step::registered));
}

TEST_F(AppModelTest, ARevokedDeviceStaysSoUntilItIsReset) {
  for (const int status : {403, 401}) {
    service.set(kRegister, FakeService::error(status, "device_revoked"));
    if (model) {
      model->resetLocal();
    } else {
      start();
    }
    ASSERT_TRUE(until([&] { return is(Step::revoked); })) << status;
  }
  const std::size_t asked = service.count(kRegister);
  systemEvents.wake();
  model->retryConnection();
  settle();
  EXPECT_EQ(model->health().get(), HealthState::reachable);
  time.advance(300s);
  EXPECT_TRUE(is(Step::revoked));
  EXPECT_EQ(service.count(kRegister), asked);
  const auto before = model->deviceId().get();
  service.set(kRegister, {200, R"({"deviceId":"any","registeredAt":1})"});
  model->resetLocal();
  ASSERT_TRUE(until([&] { return isConnected(); }));
  EXPECT_NE(model->deviceId().get(), before);
}

TEST_F(AppModelTest, ARefusedSocketRegistersAnewAtOnceAndThenMoreSlowly) {
  service.refuseRelay(401);
  start();
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 2 && offline() != nullptr; }));
  EXPECT_EQ(offline()->retryAt, time.source().now() + 2000);
  model->resetLocal();  // another device, which has not been refused yet
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 4 && offline() != nullptr; }));
  EXPECT_EQ(offline()->retryAt, time.source().now() + 2000);
  service.refuseRelay(std::nullopt);
  time.advance(2s);
  ASSERT_TRUE(until([&] { return isConnected(); }));
  EXPECT_EQ(service.count(kRegister), 5u);
}

TEST_F(AppModelTest, RefusedSocketsDoNotPushAPlannedRegistrationBack) {
  const std::string connect = "GET /v1/mac/connect";
  service.refuseRelay(403);
  service.hold(kRegister);
  start();
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 1; }));
  service.set(kRegister, FakeService::error(503, "busy"));
  service.release(kRegister);  // the first succeeds, which opens the socket; the one after its refusal fails
  ASSERT_TRUE(until([&] { return service.count(kRegister) == 2 && offline() != nullptr; }));
  const auto reconnecting = [&] {
    return std::get_if<RelayConnection::Reconnecting>(&model->connection().get()->state().get());
  };
  const auto now = [&] { return time.source().now(); };
  const auto from = now();
  std::vector<std::int64_t> registrations, sockets;
  while (registrations.size() < 5 && sockets.size() < 20) {
    ASSERT_TRUE(until([&] { return offline() != nullptr && reconnecting() != nullptr; }));
    const auto planned = offline()->retryAt;
    const auto next = std::min(planned, reconnecting()->at);
    const std::size_t asked = service.count(kRegister), refused = service.count(connect);
    time.advance(std::chrono::milliseconds(next - now()));
    ASSERT_TRUE(until([&] { return service.count(kRegister) > asked || service.count(connect) > refused; }));
    (service.count(kRegister) > asked ? registrations : sockets).push_back(now() - from);
    ASSERT_TRUE(until([&] { return offline() != nullptr && reconnecting() != nullptr; }));
    if (next < planned) EXPECT_EQ(offline()->retryAt, planned);
  }
  EXPECT_EQ(registrations, (std::vector<std::int64_t>{2000, 6000, 14'000, 30'000, 62'000}));
  EXPECT_GE(sockets.size(), 4u);
  service.refuseRelay(std::nullopt);
  service.set(kRegister, {200, R"({"deviceId":"any","registeredAt":1})"});
  ASSERT_LT(reconnecting()->at, offline()->retryAt);
  time.advance(std::chrono::milliseconds(reconnecting()->at - now()));
  ASSERT_TRUE(until([&] { return isConnected(); })) << "a proved socket doesn't wait for the planned registration";
  const std::size_t asked = service.count(connect);
  ASSERT_TRUE(until([&] { return is(Step::registered); }));
  settle();
  EXPECT_EQ(service.count(connect), asked) << "nor is it opened anew after that";
}

TEST_F(AppModelTest, PublishesOnceAfterARunOfChangesAndOnEveryHeartbeat) {
  connectWith(phone);
  const std::size_t before = reports().size();
  const auto sent = [&](std::size_t more) {
    settle();
    return reports().size() == before + more;
  };
  for (int i = 0; i < 10; ++i) {
    lockMonitor.tell(i % 2 == 0);
    time.advance(100ms);
  }
  time.advance(199ms);
  EXPECT_TRUE(sent(0));
  time.advance(1ms);
  ASSERT_TRUE(until([&] { return reports().size() == before + 1; }));
  time.advance(28'700ms);
  EXPECT_TRUE(sent(1));
  time.advance(1s);
  ASSERT_TRUE(until([&] { return reports().size() == before + 2; }));
  provider.locked = true;
  lockMonitor.tell(true);
  time.advance(300ms);
  ASSERT_TRUE(until([&] { return reports().size() == before + 3; }));
  EXPECT_EQ(reports().back().state, ReadinessState::locked);
  EXPECT_EQ(reports().back().appName, std::nullopt);
}

TEST_F(AppModelTest, KeepsReadinessToItselfWithoutPhonesOrRelay) {
  service.set(kRegister, FakeService::error(503, "busy"));
  start();
  ASSERT_TRUE(until([&] { return offline() != nullptr; }));
  provider.field().traits.isSecure = true;
  model->scheduleReadiness();
  time.advance(300ms);
  EXPECT_EQ(model->readiness().get(), (Readiness{ReadinessState::noField, "Editor", std::nullopt}));
  EXPECT_TRUE(service.frames<RelayClient::Presence>().empty());
}

TEST_F(AppModelTest, SaysGoodNightToPhonesAndComesBack) {
  connectWith(phone);
  systemEvents.sleep();
  EXPECT_EQ(model->readiness().get().state, ReadinessState::ready);
  EXPECT_EQ(model->connectionStatus().get(), ConnectionStatus::offline);
  ASSERT_TRUE(until([&] { return reports().back().state == ReadinessState::asleep; }));
  EXPECT_EQ(reports().back().appName, std::nullopt);
  const std::size_t nights = reports().size();
  time.advance(120s);
  EXPECT_EQ(reports().size(), nights);
  systemEvents.wake();
  ASSERT_TRUE(until([&] { return isConnected() && reports().size() == nights + 1; }));
  EXPECT_EQ(reports().back().state, ReadinessState::ready);
}

TEST_F(AppModelTest, FollowsTrustWithinTwoSeconds) {
  connect();
  EXPECT_TRUE(model->axTrusted().get());
  grantStale = true;
  time.advance(2s);
  EXPECT_TRUE(model->axNeedsRestart().get());
  provider.trusted = false;
  time.advance(2s);
  EXPECT_FALSE(model->axTrusted().get());
  EXPECT_FALSE(model->axNeedsRestart().get());
  time.advance(300ms);
  EXPECT_EQ(model->readiness().get().state, ReadinessState::noAccessibility);
  int shown = 0;
  const auto first = model->accessibilityHelpWanted().subscribe([&] { ++shown; });
  const auto second = model->accessibilityHelpWanted().subscribe([&] { ++shown; });
  model->requestAccessibility();
  model->requestAccessibility();
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(shown, 4) << "twice to each";
  model->stopServices();
  provider.trusted = true;
  time.advance(2s);
  EXPECT_TRUE(model->axTrusted().get());
}

TEST_F(AppModelTest, ALockedKeyringIsTriedAgain) {
  test::LogCapture::instance().expect("Could not load the device identity from Keychain");
  const auto unlocked = [this] {
    time.run();
    return model->deviceId().get().has_value() && model->startupError().get() == std::nullopt;
  };
  for (const bool byHand : {false, true}) {
    secrets.locked = true;
    start();
    time.advance(3s);
    EXPECT_TRUE(model->startupError().get().has_value());
    secrets.locked = false;
    EXPECT_FALSE(unlocked());
    byHand ? model->retryConnection() : time.advance(60s);
    EXPECT_TRUE(unlocked());
    ASSERT_TRUE(until([&] { return isConnected(); }));
    model->stopServices();
    model->retryConnection();
    EXPECT_FALSE(unlocked());
    time.run();
  }
}

TEST_F(AppModelTest, WithoutItsKeysItWaitsForAReset) {
  test::LogCapture::instance().expect("Could not load the device identity from Keychain");
  secrets.locked = true;
  start();
  EXPECT_EQ(model->startupError().get(), "Quillet could not access its key in your Keychain.");
  EXPECT_EQ(model->connection().get(), nullptr);
  EXPECT_EQ(model->makePairingViewModel(), nullptr);
  EXPECT_EQ(model->connectionStatus().get(), ConnectionStatus::offline);
  EXPECT_FALSE(await(model->revoke("any")));
  systemEvents.wake();
  EXPECT_TRUE(is(Step::notStarted));
  secrets.locked = false;
  model->resetLocal();
  EXPECT_EQ(model->startupError().get(), std::nullopt);
  ASSERT_TRUE(until([&] { return isConnected(); }));
}

TEST_F(AppModelTest, ForgetsOldInsertionsOnlyOnceTheServiceHasAcceptedTheTime) {
  constexpr std::int64_t kEightDays = 8LL * 24 * 3600 * 1000;
  const auto file = folder.path() / "journal.json";
  InsertionJournal(file, time.source().now)
      .record({.peerId = "p", .utteranceId = "old", .state = JournalState::inserted, .updatedAt = time.wall});
  const auto holdsIt = [&] { return test::readText(file).find("\"old\"") != std::string::npos; };
  time.wall += kEightDays;
  service.set(kRegister, FakeService::error(401, "clock"));
  start();
  ASSERT_TRUE(until([&] { return offline() != nullptr; }));
  EXPECT_TRUE(holdsIt());
  service.set(kRegister, {200, R"({"deviceId":"any","registeredAt":1})"});
  model->retryConnection();
  ASSERT_TRUE(until([&] { return isConnected(); }));
  EXPECT_FALSE(holdsIt());
}

TEST_F(AppModelTest, SaysThatNothingIsInsertedWhileTheJournalFails) {
  test::LogCapture::instance().expect("Journal unreadable; inserting nothing until it can be read");
  std::filesystem::create_directory(folder.path() / "journal.json");
  start();
  EXPECT_TRUE(model->startupError().get().value_or("").starts_with("Quillet can't read what it inserted earlier"));
  model->resetLocal();
  EXPECT_EQ(model->startupError().get(), std::nullopt);
}

TEST_F(AppModelTest, KeepsWhatTheUserChose) {
  defaults.set("onboardingStep", "nonsense");
  defaults.set("macName", " \n ");
  loginItem.allowed = false;
  makeModel();
  EXPECT_EQ(model->macName().get(), "desk");
  EXPECT_EQ(model->onboardingStep().get(), OnboardingStep::welcome);
  EXPECT_FALSE(model->onboardingCompleted().get());
  model->setOnboardingStep(OnboardingStep::accessibility);
  EXPECT_EQ(defaults.string("onboardingStep"), "accessibility");
  model->setLaunchAtLogin(true);
  EXPECT_FALSE(model->launchAtLogin().get());
  EXPECT_TRUE(defaults.boolean("launchAtLoginChosen"));
  loginItem.allowed = true;
  model->setLaunchAtLogin(true);
  EXPECT_TRUE(model->launchAtLogin().get());
  model->completeOnboarding();
  model->restartApp();
  EXPECT_EQ(restarts, 1);
  defaults.set("macName", boost::json::string(std::string(65, 'x')));
  makeModel();
  EXPECT_EQ(model->macName().get(), std::string(64, 'x')) << "the service takes no longer one";
  EXPECT_TRUE(model->onboardingCompleted().get());
  EXPECT_EQ(model->onboardingStep().get(), OnboardingStep::ready);
  EXPECT_TRUE(model->launchAtLogin().get());
}

TEST(ServiceLocationTest, TakesTheFirstUsableSource) {
  const std::optional<std::string> bundled = "https://bundled.example";
  for (const auto& [text, expected] : test::rows<std::tuple<std::string, std::string>>("service_url", "chosen")) {
    UserDefaults defaults(std::nullopt);
    defaults.set("QLTServerURLOverride", boost::json::string(text));
    EXPECT_TRUE(serviceLocation(defaults, bundled)->text().starts_with(expected)) << text;
  }
  const UserDefaults none(std::nullopt);
  EXPECT_EQ(serviceLocation(none, "https:///path"), ServiceURL::parse(kDefaultServiceURL));
  EXPECT_EQ(serviceLocation(none, "https://own.example/a@b")->host, "own.example");
}

TEST_F(AppModelTest, AnAddressWithAUserInItIsAnErrorAndNotTheDefault) {
  for (const char* address :
       {"https://ada@own.example", "http://ada:secret@own.example:1/x", "https://a@b@c.example"}) {
    defaults.set("QLTServerURLOverride", boost::json::string(address));
    start();
    EXPECT_EQ(model->startupError().get(), kServiceLocationProblem);
    EXPECT_EQ(model->deviceId().get(), std::nullopt) << address;
    EXPECT_TRUE(model->resetLocal().empty());
    await(model->checkHealth());
    EXPECT_EQ(model->startupError().get(), kServiceLocationProblem);
  }
  EXPECT_EQ(service.count(kRegister), 0u);
}

TEST(ConnectionStatusTest, WarnsOfWhatIsNotWell) {
  EXPECT_EQ(statusLine(ConnectionStatus::connected, {ReadinessState::ready, std::nullopt, std::nullopt}), "Ready");
  const auto rows = connectionCheckRows(HealthState::unreachable, ConnectionStatus::reconnecting, false, 0);
  using Row = ConnectionCheckRow::State;
  const Row expected[] = {Row::bad, Row::warning, Row::warning, Row::warning};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].state, expected[i]) << rows[i].title;
}

}  // namespace
}  // namespace quillet
