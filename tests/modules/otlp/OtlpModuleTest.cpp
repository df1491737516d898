// Export to a collector that works.
#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

#include "tests/modules/LoadedModule.h"
#include "tests/modules/otlp/OtlpTest.h"

namespace kiv_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using testing::SizeIs;

class OtlpModule : public OtlpTest {
 protected:
  FaultServer server_;
};

TEST_F(OtlpModule, PostsProtobufToThePathOfLogs) {
  report(server_.url() + "/base", 1);
  const auto requests = server_.requests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].target, "POST /base/v1/logs");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-protobuf");
  EXPECT_EQ(requests[0].headers.count("content-encoding"), 0U);
  EXPECT_EQ(numbers(requests), numbersBelow(1));
}

TEST_F(OtlpModule, PostsJsonIfItIsConfigured) {
  report(server_.url(), 1, "exit", {{"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"}});
  const auto requests = server_.requests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(numbers(requests), numbersBelow(1));
}

TEST_F(OtlpModule, AcceptsAnEndpointWithoutSchemeAndWithBlanks) {
  const std::string url = server_.url();
  report(" " + url.substr(url.find("//") + 2) + " ", 1);
  EXPECT_EQ(numbers(server_.requests()), numbersBelow(1));
}

TEST_F(OtlpModule, HasOneUserAgent) {
  report(server_.url(), 1);
  report(server_.url(), 1, "exit", {{"OTEL_EXPORTER_OTLP_HEADERS", "user-agent=mixer/1"}});
  const auto requests = server_.requests();
  EXPECT_THAT(requests[0].headers.at("user-agent"), testing::StartsWith("libkivtelemetry-otlp/"));
  EXPECT_EQ(requests[1].headers.at("user-agent"), "mixer/1");
}

TEST_F(OtlpModule, NamesAReplacedProgramWithoutTheKernelsMark) {
  const std::string program = directory_.file("mixer");
  std::filesystem::copy_file(OTLP_REPORTER, program);
  const ProgramResult result =
      runProgram({program, "unlink", "1"}, {{"OTEL_EXPORTER_OTLP_ENDPOINT", server_.url()}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto resource = body(server_.requests().at(0))["resourceLogs"][0]["resource"];
  EXPECT_EQ(attribute(resource, "process.executable.name")["stringValue"], "mixer");
  EXPECT_EQ(attribute(resource, "service.name")["stringValue"], "unknown_service:mixer");
}

TEST_F(OtlpModule, SendsALargeWindowWhole) {
  constexpr int kMoreThanTheQueueHolds = 5'000;
  auto reporter = reportMeanwhile(server_.url(), kMoreThanTheQueueHolds, "window");
  waitForEvents(server_, kMoreThanTheQueueHolds);
  const ProgramResult result = reporter.finish();
  EXPECT_EQ(numbers(server_.requests()), numbersBelow(kMoreThanTheQueueHolds));
  EXPECT_EQ(result.err, "");
}

TEST_F(OtlpModule, SendsEveryEventOnce) {
  auto reporter = reportMeanwhile(server_.url(), 1'500);
  waitForEvents(server_, 1'500);
  const ProgramResult result = reporter.finish();
  EXPECT_EQ(result.out, "taken 1500, refused 0\n");
  EXPECT_EQ(numbers(server_.requests()), numbersBelow(1'500));
  EXPECT_EQ(lost(result), 0);
  EXPECT_EQ(result.err, "");
}

TEST_F(OtlpModule, LimitsARequestToABatch) {
  report(server_.url(), 25, "exit", {{"OTEL_BLRP_MAX_EXPORT_BATCH_SIZE", "10"}});
  const auto requests = server_.requests();
  EXPECT_EQ(numbers(requests), numbersBelow(25));
  EXPECT_GE(requests.size(), 3U);
  for (const HttpRequest& request : requests) EXPECT_LE(records(request).size(), 10U);
}

TEST_F(OtlpModule, SendsALargeRequestWithoutExpectingAPermission) {
  reportUntil(server_, 1, 8'000, {{"OTEL_BLRP_MAX_QUEUE_SIZE", "8000"}});
  const HttpRequest request = server_.requests().at(0);
  ASSERT_GT(request.body.size(), 1U << 20U);
  EXPECT_EQ(request.headers.count("expect"), 0U);
}

TEST_F(OtlpModule, SendsBeforeTheProcessEnds) {
  auto reporter = reportMeanwhile(server_.url(), 3);
  EXPECT_EQ(numbers(server_.waitForRequests(1)), numbersBelow(3));
  reporter.finish();
  EXPECT_THAT(server_.requests(), SizeIs(1));
}

TEST_F(OtlpModule, SendsFieldsOfAllTypesAndTheirOrigin) {
  report(server_.url(), 3, "exit",
         {{"OTEL_SERVICE_NAME", "mixer"}, {"OTEL_RESOURCE_ATTRIBUTES", "host.name=lab-1"}});
  const auto logs = body(server_.requests().at(0))["resourceLogs"][0];
  EXPECT_THAT(logs["schemaUrl"].get<std::string>(),
              testing::StartsWith("https://opentelemetry.io/schemas/"));
  const auto resource = logs["resource"];
  EXPECT_EQ(attribute(resource, "service.instance.id")["stringValue"].get<std::string>().size(),
            36U);
  EXPECT_EQ(attribute(resource, "service.name")["stringValue"], "mixer");
  EXPECT_EQ(attribute(resource, "host.name")["stringValue"], "lab-1");
  const auto last = records(server_.requests()[0]).at(2);
  EXPECT_EQ(last["timeUnixNano"], "1700000000002000000");
  EXPECT_EQ(last["severityNumber"], 17);
  EXPECT_EQ(last["eventName"], "probe");
  EXPECT_EQ(last["body"]["stringValue"], "1 \u00D7 probe");
  EXPECT_EQ(attribute(last, "event.name")["stringValue"], "probe");
  EXPECT_EQ(attribute(last, "number")["intValue"], "2");
  EXPECT_EQ(attribute(last, "half")["doubleValue"], 1.0);
  EXPECT_EQ(attribute(last, "text")["stringValue"], "caf\xC3\xA9, \"quoted\"");
}

TEST_F(OtlpModule, SendsConfiguredHeadersAndDoesNotLogThem) {
  FaultServer refusing({answer(401, R"({"message":"hunter2 is no key"})")});
  const ProgramResult result =
      report(refusing.url(), 1, "exit",
             {{"OTEL_EXPORTER_OTLP_HEADERS", "authorization=Bearer%20hunter2,x-empty="}});
  const auto headers = refusing.requests().at(0).headers;
  EXPECT_EQ(headers.at("authorization"), "Bearer hunter2");
  EXPECT_EQ(headers.at("x-empty"), "");
  EXPECT_THAT(result.err, HasSubstr("HTTP status 401"));
  EXPECT_THAT(result.err, Not(HasSubstr("hunter2")));
}

TEST_F(OtlpModule, DoesNotLogAPasswordInTheUrl) {
  FaultServer refusing({answer(401)});
  std::string url = refusing.url();
  url.insert(url.find("//") + 2, "me:hunter2@");
  const ProgramResult result = report(url, 1);
  EXPECT_EQ(refusing.requests().at(0).headers.at("authorization"), "Basic bWU6aHVudGVyMg==");
  EXPECT_THAT(result.err, HasSubstr(refusing.url() + "/v1/logs"));
  EXPECT_THAT(result.err, Not(HasSubstr("hunter2")));
}

TEST_F(OtlpModule, CompressesIfItIsConfigured) {
  report(server_.url(), 600, "exit", {{"OTEL_EXPORTER_OTLP_COMPRESSION", "gzip"}});
  const auto requests = server_.requests();
  for (const HttpRequest& request : requests) {
    EXPECT_EQ(request.headers.at("content-encoding"), "gzip");
    EXPECT_LT(std::stoul(request.headers.at("content-length")), request.body.size());
  }
  EXPECT_EQ(numbers(requests), numbersBelow(600));
}

TEST_F(OtlpModule, TakesEventsAndSendsNothingIfItIsSwitchedOff) {
  const ProgramResult result = report(server_.url(), 3, "exit", {{"OTEL_SDK_DISABLED", "true"}});
  EXPECT_EQ(result.out, "taken 3, refused 0\n");
  EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST_F(OtlpModule, SendsNothingIfTheEndpointCannotBeUsed) {
  const ProgramResult result = report("ftp://me:secret@host", 3);
  EXPECT_EQ(result.out, "taken 3, refused 0\n");
  EXPECT_THAT(result.err, HasSubstr("OTEL_EXPORTER_OTLP_ENDPOINT is \"ftp://host\", which is not "
                                    "an HTTP URL; no events are sent"));
  EXPECT_THAT(result.err, HasSubstr("2: the endpoint is not an HTTP URL"));
  EXPECT_EQ(lost(result), 3);
}

TEST_F(OtlpModule, WarnsAboutAValueThatItCannotUse) {
  const ProgramResult result =
      report(server_.url(), 1, "exit", {{"OTEL_BLRP_SCHEDULE_DELAY", "soon"}});
  EXPECT_THAT(result.err, HasSubstr("OTEL_BLRP_SCHEDULE_DELAY is \"soon\", which is not a number"));
  EXPECT_EQ(numbers(server_.requests()), numbersBelow(1));
}

TEST_F(OtlpModule, BlocksAllSignalsInItsThreadButThoseOfItsFaults) {
  uint64_t blocked = 0x7fffffff;
  for (const int signal :
       {SIGKILL, SIGSTOP, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) {
    blocked &= ~(1ULL << (signal - 1));
  }
  const ProgramResult result = report(server_.url(), 1, "signals");
  const size_t mask = result.out.find("blocked: ");
  ASSERT_NE(mask, std::string::npos) << result.out;
  EXPECT_EQ(std::stoull(result.out.substr(mask + 9), nullptr, 16) & 0x7fffffff, blocked);
}

TEST_F(OtlpModule, ServesEightProcessesAtOnce) {
  constexpr int kProcesses = 8;
  constexpr int kEvents = 300;
  std::vector<Meanwhile> reporters;
  for (int i = 0; i < kProcesses; ++i) {
    reporters.push_back(reportMeanwhile(server_.url(), kEvents));
  }
  waitForEvents(server_, kProcesses * kEvents);
  for (auto& reporter : reporters) {
    EXPECT_EQ(reporter.finish().out, "taken 300, refused 0\n");
  }
  std::map<std::string, std::multiset<int>> by_process;
  for (const HttpRequest& request : server_.requests()) {
    for (const auto& record : records(request)) {
      by_process[attribute(record, "reporter")["intValue"]].insert(
          std::stoi(attribute(record, "number")["intValue"].get<std::string>()));
    }
  }
  EXPECT_THAT(by_process, SizeIs(kProcesses));
  EXPECT_THAT(by_process, testing::Each(Pair(testing::_, numbersBelow(kEvents))));
}

TEST(OtlpEntryPoints, CreateHandlersOfTheirVersionOnly) {
  const LoadedModule module(OTLP_MODULE);
  EXPECT_NE(module.createHandler(), nullptr);
  EXPECT_EQ(module.createTelemetryHandler(8), nullptr);
  EXPECT_EQ(module.createTelemetryHandler(10), nullptr);
}

TEST(OtlpEntryPoints, RefuseNullAsAnEvent) {
  const LoadedModule module(OTLP_MODULE);
  EXPECT_FALSE(module.createHandler()->reportEvent(nullptr, 1));
}

TEST(OtlpEntryPoints, AreTheOnlyExports) {
  const ProgramResult result = runProgram(
      {"/bin/sh", "-c", NM " --dynamic --defined-only --format=posix " OTLP_MODULE " | sort"});
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    names.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_THAT(names, ElementsAre("createTelemetryHandler", "destroyTelemetryEvent",
                                 "destroyTelemetryHandler"));
}

}  // namespace
}  // namespace kiv_test
