// OpenTelemetry's environment variables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OtlpConfig.h"

namespace TAMSA::otlp {
namespace {

using std::chrono::milliseconds;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Key;
using testing::Not;
using testing::Pair;
using testing::StartsWith;

class OtlpConfigTest : public testing::Test {
 protected:
  OtlpConfig read(const std::map<std::string, std::string>& variables) {
    warnings_.clear();
    return readConfig(
        [&](const char* name) {
          const auto variable = variables.find(name);
          return variable != variables.end() ? variable->second.c_str() : nullptr;
        },
        {{"host.name", "detected"}, {"service.name", "unknown_service:test"}}, warnings_);
  }

  std::vector<std::string> warnings_;
};

using OtlpEndpoint = OtlpConfigTest;
using OtlpHeaders = OtlpConfigTest;
using OtlpNumbers = OtlpConfigTest;
using OtlpResource = OtlpConfigTest;
using OtlpChoices = OtlpConfigTest;

TEST_F(OtlpConfigTest, HasTheDocumentedDefaults) {
  const OtlpConfig config = read({});
  EXPECT_FALSE(config.is_disabled);
  EXPECT_EQ(config.url, "http://localhost:4318/v1/logs");
  EXPECT_THAT(config.headers, IsEmpty());
  EXPECT_EQ(config.request_timeout, milliseconds(10'000));
  EXPECT_FALSE(config.gzip);
  EXPECT_EQ(config.certificate_file, "");
  EXPECT_EQ(config.schedule_delay, milliseconds(1'000));
  EXPECT_EQ(config.export_timeout, milliseconds(30'000));
  EXPECT_EQ(config.max_queue_size, 2'048U);
  EXPECT_EQ(config.max_batch_size, 512U);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpConfigTest, TakesAnEmptyVariableForOneThatIsNotSet) {
  const OtlpConfig config = read({{"OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", ""},
                                  {"OTEL_EXPORTER_OTLP_ENDPOINT", ""},
                                  {"OTEL_EXPORTER_OTLP_TIMEOUT", ""},
                                  {"OTEL_EXPORTER_OTLP_COMPRESSION", ""},
                                  {"OTEL_SDK_DISABLED", ""},
                                  {"OTEL_LOGS_EXPORTER", ""},
                                  {"OTEL_SERVICE_NAME", ""},
                                  {"OTEL_BLRP_MAX_QUEUE_SIZE", ""}});
  EXPECT_EQ(config.url, "http://localhost:4318/v1/logs");
  EXPECT_EQ(config.request_timeout, milliseconds(10'000));
  EXPECT_THAT(config.resource,
              Contains(Pair("service.name",
                            std::variant<int64_t, float, std::string>("unknown_service:test"))));
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpEndpoint, OfLogsGoesBeforeThatOfAllSignals) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://all:1"},
                  {"OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", "http://logs:2/path"}})
                .url,
            "http://logs:2/path");
}

TEST_F(OtlpEndpoint, OfAllSignalsIsTheNextBestIfThatOfLogsIsOfNoUse) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://all:1"},
                  {"OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", "logs:2"}})
                .url,
            "http://all:1/v1/logs");
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_EXPORTER_OTLP_LOGS_ENDPOINT ")));
}

TEST_F(OtlpEndpoint, IsTheDefaultIfNoneIsOfUseAndNoWarningRepeatsIt) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "ftp://me:secret@host"}}).url,
            "http://localhost:4318/v1/logs");
  EXPECT_THAT(warnings_, ElementsAre(AllOf(StartsWith("OTEL_EXPORTER_OTLP_ENDPOINT "),
                                           Not(HasSubstr("secret")))));
}

TEST_F(OtlpHeaders, AreDecoded) {
  EXPECT_THAT(read({{"OTEL_EXPORTER_OTLP_HEADERS", "api-key=a%2Cb%20c,Authorization=Basic dTpw=="}})
                  .headers,
              ElementsAre(Pair("api-key", "a,b c"), Pair("Authorization", "Basic dTpw==")));
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpHeaders, OfLogsReplaceThoseOfAllSignals) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "a=1,b=2"}, {"OTEL_EXPORTER_OTLP_LOGS_HEADERS", "b=3"}})
          .headers,
      ElementsAre(Pair("b", "3")));
}

TEST_F(OtlpHeaders, ThatAreNoneAreLeftOutAndNeitherNamedNorRepeated) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "hunter2,a b=hunter2,c=hunter2%,good=1,=hunter2"}})
          .headers,
      ElementsAre(Pair("good", "1")));
  EXPECT_THAT(warnings_, AllOf(testing::SizeIs(4),
                               testing::Each(AllOf(StartsWith("OTEL_EXPORTER_OTLP_HEADERS "),
                                                   Not(HasSubstr("hunter2"))))));
}

TEST_F(OtlpHeaders, CannotBreakOutOfTheirLine) {
  EXPECT_THAT(read({{"OTEL_EXPORTER_OTLP_HEADERS", "a=1%0D%0AX-Other: 2,b=%00"}}).headers,
              IsEmpty());
}

TEST_F(OtlpHeaders, CannotSayAnotherThingOfTheBody) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "content-type=text/plain,CONTENT-LENGTH=1"}}).headers,
      IsEmpty());
  EXPECT_THAT(warnings_, ElementsAre(HasSubstr("content-type"), HasSubstr("CONTENT-LENGTH")));
}

TEST_F(OtlpNumbers, AreMilliseconds) {
  const OtlpConfig config = read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1500"},
                                  {"OTEL_BLRP_SCHEDULE_DELAY", "20"},
                                  {"OTEL_BLRP_EXPORT_TIMEOUT", "3000"}});
  EXPECT_EQ(config.request_timeout, milliseconds(1'500));
  EXPECT_EQ(config.schedule_delay, milliseconds(20));
  EXPECT_EQ(config.export_timeout, milliseconds(3'000));
}

TEST_F(OtlpNumbers, OfLogsGoBeforeThoseOfAllSignals) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1"}, {"OTEL_EXPORTER_OTLP_LOGS_TIMEOUT", "2"}})
                .request_timeout,
            milliseconds(2));
}

TEST_F(OtlpNumbers, OfZeroTakeAwayALimit) {
  const OtlpConfig config =
      read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "0"}, {"OTEL_BLRP_EXPORT_TIMEOUT", "0"}});
  EXPECT_EQ(config.request_timeout, std::nullopt);
  EXPECT_EQ(config.export_timeout, std::nullopt);
}

TEST_F(OtlpNumbers, OfZeroMayBeADelayButNoSize) {
  const OtlpConfig config = read({{"OTEL_BLRP_SCHEDULE_DELAY", "0"},
                                  {"OTEL_BLRP_MAX_QUEUE_SIZE", "0"},
                                  {"OTEL_BLRP_MAX_EXPORT_BATCH_SIZE", "0"}});
  EXPECT_EQ(config.schedule_delay, milliseconds(0));
  EXPECT_EQ(config.max_queue_size, 2'048U);
  EXPECT_EQ(config.max_batch_size, 512U);
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_BLRP_MAX_QUEUE_SIZE "),
                                     StartsWith("OTEL_BLRP_MAX_EXPORT_BATCH_SIZE ")));
}

TEST_F(OtlpNumbers, ThatAreNoneAreWarnedOfAndIgnored) {
  for (const char* value : {"-1", "ten", "10s", "1.5", "99999999999999999999", " 5", "0x10"}) {
    EXPECT_EQ(read({{"OTEL_BLRP_SCHEDULE_DELAY", value}}).schedule_delay, milliseconds(1'000))
        << value;
    EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_BLRP_SCHEDULE_DELAY "))) << value;
  }
}

TEST_F(OtlpNumbers, OfLogsThatAreNoneMakeRoomForThoseOfAllSignals) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1"}, {"OTEL_EXPORTER_OTLP_LOGS_TIMEOUT", "x"}})
                .request_timeout,
            milliseconds(1));
}

TEST_F(OtlpNumbers, KeepABatchWithinTheQueue) {
  const OtlpConfig config =
      read({{"OTEL_BLRP_MAX_QUEUE_SIZE", "10"}, {"OTEL_BLRP_MAX_EXPORT_BATCH_SIZE", "20"}});
  EXPECT_EQ(config.max_batch_size, 10U);
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_BLRP_MAX_EXPORT_BATCH_SIZE ")));
}

TEST_F(OtlpNumbers, KeepTheDefaultBatchWithinTheQueueWithoutAWarning) {
  EXPECT_EQ(read({{"OTEL_BLRP_MAX_QUEUE_SIZE", "10"}}).max_batch_size, 10U);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpChoices, OfCompression) {
  EXPECT_TRUE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "gzip"}}).gzip);
  EXPECT_TRUE(read({{"OTEL_EXPORTER_OTLP_LOGS_COMPRESSION", "GZIP"}}).gzip);
  EXPECT_FALSE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "gzip"},
                     {"OTEL_EXPORTER_OTLP_LOGS_COMPRESSION", "none"}})
                   .gzip);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpChoices, ThatAreNoneAreWarnedOfAndIgnored) {
  EXPECT_FALSE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "zstd"}}).gzip);
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_EXPORTER_OTLP_COMPRESSION ")));
  EXPECT_FALSE(read({{"OTEL_SDK_DISABLED", "1"}}).is_disabled);
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_SDK_DISABLED ")));
}

TEST_F(OtlpChoices, OfAnotherProtocolAreWarnedOf) {
  read({{"OTEL_EXPORTER_OTLP_PROTOCOL", "grpc"}});
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_EXPORTER_OTLP_PROTOCOL ")));
  read(
      {{"OTEL_EXPORTER_OTLP_PROTOCOL", "grpc"}, {"OTEL_EXPORTER_OTLP_LOGS_PROTOCOL", "http/json"}});
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpChoices, OfNoExportAtAll) {
  EXPECT_TRUE(read({{"OTEL_SDK_DISABLED", "True"}}).is_disabled);
  EXPECT_FALSE(read({{"OTEL_SDK_DISABLED", "false"}}).is_disabled);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpChoices, OfNoExporterForLogs) {
  EXPECT_TRUE(read({{"OTEL_LOGS_EXPORTER", "none"}}).is_disabled);
  EXPECT_FALSE(read({{"OTEL_LOGS_EXPORTER", "otlp"}}).is_disabled);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(OtlpChoices, OfAnotherExporterAreWarnedOfAndIgnored) {
  EXPECT_FALSE(read({{"OTEL_LOGS_EXPORTER", "console"}}).is_disabled);
  EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_LOGS_EXPORTER ")));
}

TEST_F(OtlpChoices, OfCertificates) {
  const OtlpConfig config = read({{"OTEL_EXPORTER_OTLP_CERTIFICATE", "/ca"},
                                  {"OTEL_EXPORTER_OTLP_LOGS_CERTIFICATE", "/logs-ca"},
                                  {"OTEL_EXPORTER_OTLP_CLIENT_CERTIFICATE", "/client"},
                                  {"OTEL_EXPORTER_OTLP_CLIENT_KEY", "/key"},
                                  {"OTEL_EXPORTER_OTLP_LOGS_CLIENT_KEY", "/logs-key"}});
  EXPECT_EQ(config.certificate_file, "/logs-ca");
  EXPECT_EQ(config.client_certificate_file, "/client");
  EXPECT_EQ(config.client_key_file, "/logs-key");
}

TEST_F(OtlpConfigTest, ReadsNoVariableThatTheGuideDoesNotName) {
  std::set<std::string> names;
  std::vector<std::string> warnings;
  const auto note = [&](const char* name) {
    names.insert(name);
    return nullptr;
  };
  readConfig(note, {}, warnings);
  EXPECT_THAT(names, testing::SizeIs(testing::Gt(20U)));
  std::ifstream file(FLEET_GUIDE);
  const std::string guide((std::istreambuf_iterator<char>(file)), {});
  for (std::string name : names) {
    // Of each variable of log records alone the guide says that it goes before that of all signals.
    const std::string alone = "LOGS_";
    const size_t at = name.find("_OTLP_" + alone);
    if (at != std::string::npos) name.erase(name.find(alone, at), alone.size());
    EXPECT_THAT(guide, HasSubstr("`" + name + "`"));
  }
}

std::string text(const OtlpConfig& config, const char* name) {
  return std::get<std::string>(config.resource.at(name));
}

TEST_F(OtlpResource, HasDecodedAttributesThatGoBeforeDetectedOnes) {
  const OtlpConfig config =
      read({{"OTEL_RESOURCE_ATTRIBUTES", "host.name=lab%2C1,deployment%2eenvironment=test"}});
  EXPECT_EQ(text(config, "host.name"), "lab,1");
  EXPECT_EQ(text(config, "deployment.environment"), "test");
}

TEST_F(OtlpResource, TakesTheServiceNameFromItsOwnVariableFirst) {
  EXPECT_EQ(text(read({{"OTEL_RESOURCE_ATTRIBUTES", "service.name=a"}}), "service.name"), "a");
  EXPECT_EQ(text(read({{"OTEL_RESOURCE_ATTRIBUTES", "service.name=a"}, {"OTEL_SERVICE_NAME", "b"}}),
                 "service.name"),
            "b");
}

TEST_F(OtlpResource, HasNoneOfAListInWhichAnythingIsWrong) {
  for (const char* list : {"a=1,b", "a=1,b=%", "a=1,=2"}) {
    const OtlpConfig config = read({{"OTEL_RESOURCE_ATTRIBUTES", list}});
    EXPECT_THAT(config.resource, Not(Contains(Key("a")))) << list;
    EXPECT_EQ(text(config, "host.name"), "detected") << list;
    EXPECT_THAT(warnings_, ElementsAre(StartsWith("OTEL_RESOURCE_ATTRIBUTES "))) << list;
  }
}

TEST(OtlpProcess, DescribesItself) {
  const Attributes process = describeProcess();
  EXPECT_EQ(std::get<int64_t>(process.at("process.pid")), getpid());
  EXPECT_EQ(std::get<std::string>(process.at("service.name")),
            "unknown_service:" + std::get<std::string>(process.at("process.executable.name")));
  EXPECT_EQ(std::get<std::string>(process.at("process.executable.name")), "otlp_test");
}

}  // namespace
}  // namespace TAMSA::otlp
