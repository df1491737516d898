// The configuration by environment variables, and the description of the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modules/otlp/OtlpConfig.h"
#include "modules/otlp/ProcessDescription.h"
#include "tests/support/RunProgram.h"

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
    problems_ = {};
    return readConfig(
        [&](const char* name) {
          const auto variable = variables.find(name);
          return variable != variables.end() ? variable->second.c_str() : nullptr;
        },
        {{"host.name", "detected"}, {"service.name", "unknown_service:test"}}, problems_);
  }

  ConfigProblems problems_;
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
  EXPECT_EQ(config.protocol, Protocol::HTTP_PROTOBUF);
  EXPECT_FALSE(config.gzip);
  EXPECT_EQ(config.certificate_file, "");
  EXPECT_EQ(config.schedule_delay, milliseconds(1'000));
  EXPECT_EQ(config.export_timeout, milliseconds(30'000));
  EXPECT_EQ(config.max_queue_size, 2'048U);
  EXPECT_EQ(config.max_batch_size, 512U);
  EXPECT_THAT(problems_.warnings, IsEmpty());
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
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpEndpoint, OfLogsTakesPrecedence) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://all:1"},
                  {"OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", "http://logs:2/path"}})
                .url,
            "http://logs:2/path");
}

TEST_F(OtlpEndpoint, OfLogsThatCannotBeUsedIsNotReplaced) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://all:1"},
                  {"OTEL_EXPORTER_OTLP_LOGS_ENDPOINT", "ftp://logs:2"}})
                .url,
            "");
  EXPECT_THAT(problems_.errors,
              ElementsAre("OTEL_EXPORTER_OTLP_LOGS_ENDPOINT is \"ftp://logs:2\", which is not an "
                          "HTTP URL; no events are sent"));
}

TEST_F(OtlpEndpoint, ThatCannotBeUsedIsShownWithoutSecrets) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", "ftp://me:secret@host?secret"}}).url, "");
  EXPECT_THAT(problems_.errors,
              ElementsAre("OTEL_EXPORTER_OTLP_ENDPOINT is \"ftp://host\", which is not an HTTP "
                          "URL; no events are sent"));
}

TEST_F(OtlpEndpoint, ThatIsBlankCannotBeUsed) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_ENDPOINT", " "}}).url, "");
}

TEST_F(OtlpHeaders, AreDecoded) {
  EXPECT_THAT(read({{"OTEL_EXPORTER_OTLP_HEADERS", "api-key=a%2Cb%20c,Authorization=Basic dTpw=="}})
                  .headers,
              ElementsAre(Pair("api-key", "a,b c"), Pair("Authorization", "Basic dTpw==")));
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpHeaders, OfLogsReplaceThoseOfAllSignals) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "a=1,b=2"}, {"OTEL_EXPORTER_OTLP_LOGS_HEADERS", "b=3"}})
          .headers,
      ElementsAre(Pair("b", "3")));
}

TEST_F(OtlpHeaders, ThatAreNotValidAreLeftOutAndNotShown) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "hunter2,a b=hunter2,c=hunter2%,good=1,=hunter2"}})
          .headers,
      ElementsAre(Pair("good", "1")));
  EXPECT_THAT(
      problems_.warnings,
      AllOf(testing::SizeIs(4), testing::Each(AllOf(StartsWith("OTEL_EXPORTER_OTLP_HEADERS "),
                                                    Not(HasSubstr("hunter2"))))));
}

TEST_F(OtlpHeaders, CannotContainLineBreaks) {
  EXPECT_THAT(read({{"OTEL_EXPORTER_OTLP_HEADERS", "a=1%0D%0AX-Other: 2,b=%00"}}).headers,
              IsEmpty());
}

TEST_F(OtlpHeaders, CannotDescribeTheBody) {
  EXPECT_THAT(
      read({{"OTEL_EXPORTER_OTLP_HEADERS", "content-type=text/plain,CONTENT-LENGTH=1"}}).headers,
      IsEmpty());
  EXPECT_THAT(problems_.warnings,
              ElementsAre(HasSubstr("content-type"), HasSubstr("CONTENT-LENGTH")));
}

TEST_F(OtlpNumbers, AreMilliseconds) {
  const OtlpConfig config = read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1500"},
                                  {"OTEL_BLRP_SCHEDULE_DELAY", "20"},
                                  {"OTEL_BLRP_EXPORT_TIMEOUT", "3000"}});
  EXPECT_EQ(config.request_timeout, milliseconds(1'500));
  EXPECT_EQ(config.schedule_delay, milliseconds(20));
  EXPECT_EQ(config.export_timeout, milliseconds(3'000));
}

TEST_F(OtlpNumbers, OfLogsTakePrecedence) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1"}, {"OTEL_EXPORTER_OTLP_LOGS_TIMEOUT", "2"}})
                .request_timeout,
            milliseconds(2));
}

TEST_F(OtlpNumbers, OfZeroRemoveALimit) {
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
  EXPECT_THAT(problems_.warnings, ElementsAre(StartsWith("OTEL_BLRP_MAX_QUEUE_SIZE "),
                                              StartsWith("OTEL_BLRP_MAX_EXPORT_BATCH_SIZE ")));
}

TEST_F(OtlpNumbers, ThatAreNotValidAreIgnoredWithAWarningThatShowsThem) {
  for (const char* value : {"-1", "ten", "10s", "1.5", "99999999999999999999", " 5", "0x10"}) {
    EXPECT_EQ(read({{"OTEL_BLRP_SCHEDULE_DELAY", value}}).schedule_delay, milliseconds(1'000))
        << value;
    EXPECT_THAT(problems_.warnings,
                ElementsAre(StartsWith("OTEL_BLRP_SCHEDULE_DELAY is \"" + std::string(value) +
                                       "\", which is not a number from 0 to ")));
  }
}

TEST_F(OtlpNumbers, OfLogsThatAreNotValidAreReplacedByThoseOfAllSignals) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_TIMEOUT", "1"}, {"OTEL_EXPORTER_OTLP_LOGS_TIMEOUT", "x"}})
                .request_timeout,
            milliseconds(1));
}

TEST_F(OtlpNumbers, LimitABatchToTheQueue) {
  const OtlpConfig config =
      read({{"OTEL_BLRP_MAX_QUEUE_SIZE", "10"}, {"OTEL_BLRP_MAX_EXPORT_BATCH_SIZE", "20"}});
  EXPECT_EQ(config.max_batch_size, 10U);
  EXPECT_THAT(problems_.warnings, ElementsAre(StartsWith("OTEL_BLRP_MAX_EXPORT_BATCH_SIZE ")));
}

TEST_F(OtlpNumbers, LimitTheDefaultBatchToTheQueueWithoutAWarning) {
  EXPECT_EQ(read({{"OTEL_BLRP_MAX_QUEUE_SIZE", "10"}}).max_batch_size, 10U);
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpChoices, OfCompression) {
  EXPECT_TRUE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "gzip"}}).gzip);
  EXPECT_TRUE(read({{"OTEL_EXPORTER_OTLP_LOGS_COMPRESSION", "GZIP"}}).gzip);
  EXPECT_FALSE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "gzip"},
                     {"OTEL_EXPORTER_OTLP_LOGS_COMPRESSION", "none"}})
                   .gzip);
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpChoices, ThatAreNotValidAreIgnoredWithAWarningThatShowsThem) {
  EXPECT_FALSE(read({{"OTEL_EXPORTER_OTLP_COMPRESSION", "zstd"}}).gzip);
  EXPECT_THAT(
      problems_.warnings,
      ElementsAre("OTEL_EXPORTER_OTLP_COMPRESSION is \"zstd\", which is neither gzip nor none; "
                  "ignored"));
  EXPECT_FALSE(read({{"OTEL_SDK_DISABLED", "1"}}).is_disabled);
  EXPECT_THAT(problems_.warnings, ElementsAre(StartsWith("OTEL_SDK_DISABLED ")));
}

TEST_F(OtlpChoices, OfTheProtocol) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"}}).protocol, Protocol::HTTP_JSON);
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_PROTOCOL", "http/protobuf"}}).protocol,
            Protocol::HTTP_PROTOBUF);
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_PROTOCOL", "grpc"},
                  {"OTEL_EXPORTER_OTLP_LOGS_PROTOCOL", "http/json"}})
                .protocol,
            Protocol::HTTP_JSON);
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpChoices, OfAnotherProtocolGiveOneWarningAndTheDefault) {
  EXPECT_EQ(read({{"OTEL_EXPORTER_OTLP_LOGS_PROTOCOL", "grpc"},
                  {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"}})
                .protocol,
            Protocol::HTTP_PROTOBUF);
  EXPECT_THAT(problems_.warnings,
              ElementsAre("OTEL_EXPORTER_OTLP_LOGS_PROTOCOL is \"grpc\", which is neither "
                          "http/protobuf nor http/json; using http/protobuf"));
}

TEST_F(OtlpChoices, OfNoExportAtAll) {
  EXPECT_TRUE(read({{"OTEL_SDK_DISABLED", "True"}}).is_disabled);
  EXPECT_FALSE(read({{"OTEL_SDK_DISABLED", "false"}}).is_disabled);
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpChoices, OfNoExporterForLogs) {
  EXPECT_TRUE(read({{"OTEL_LOGS_EXPORTER", "none"}}).is_disabled);
  EXPECT_FALSE(read({{"OTEL_LOGS_EXPORTER", "otlp"}}).is_disabled);
  EXPECT_THAT(problems_.warnings, IsEmpty());
}

TEST_F(OtlpChoices, OfAnotherExporterAreIgnoredWithAWarning) {
  EXPECT_FALSE(read({{"OTEL_LOGS_EXPORTER", "console"}}).is_disabled);
  EXPECT_THAT(problems_.warnings, ElementsAre(StartsWith("OTEL_LOGS_EXPORTER ")));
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
  ConfigProblems problems;
  const auto note = [&](const char* name) {
    names.insert(name);
    return nullptr;
  };
  readConfig(note, {}, problems);
  EXPECT_THAT(names, testing::SizeIs(testing::Gt(20U)));
  std::ifstream file(FLEET_GUIDE);
  const std::string guide((std::istreambuf_iterator<char>(file)), {});
  for (std::string name : names) {
    // The guide names variables for all signals, and one rule for those for log records.
    const std::string alone = "LOGS_";
    const size_t at = name.find("_OTLP_" + alone);
    if (at != std::string::npos) name.erase(name.find(alone, at), alone.size());
    EXPECT_THAT(guide, HasSubstr("`" + name + "`"));
  }
}

std::string text(const OtlpConfig& config, const char* name) {
  return std::get<std::string>(config.resource.at(name));
}

TEST_F(OtlpResource, HasDecodedAttributesThatReplaceDetectedOnes) {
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

TEST_F(OtlpResource, IgnoresAListWithAnyEntryThatIsNotValid) {
  for (const char* list : {"a=1,b", "a=1,b=%", "a=1,=2"}) {
    const OtlpConfig config = read({{"OTEL_RESOURCE_ATTRIBUTES", list}});
    EXPECT_THAT(config.resource, Not(Contains(Key("a")))) << list;
    EXPECT_EQ(text(config, "host.name"), "detected") << list;
    EXPECT_THAT(problems_.warnings, ElementsAre(StartsWith("OTEL_RESOURCE_ATTRIBUTES "))) << list;
  }
}

TEST(OtlpProcess, DescribesItself) {
  const Attributes process = describeProcess();
  EXPECT_EQ(std::get<int64_t>(process.at("process.pid")), getpid());
  EXPECT_EQ(std::get<std::string>(process.at("service.name")),
            "unknown_service:" + std::get<std::string>(process.at("process.executable.name")));
  EXPECT_EQ(std::get<std::string>(process.at("process.executable.name")), "otlp_test");
}

TEST(OtlpProcess, HasNoVersionOfItsOwn) {
  EXPECT_THAT(describeProcess(), Not(Contains(Key("service.version"))));
}

TEST(OtlpProcess, HasARandomUuidAsItsInstance) {
  const auto instance = [] {
    return std::get<std::string>(describeProcess().at("service.instance.id"));
  };
  EXPECT_THAT(
      instance(),
      testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_NE(instance(), instance());
}

class OtlpProgramName : public testing::Test {
 protected:
  std::string nameOfLinkTo(const std::string& target) const {
    std::filesystem::create_symlink(target, directory_.file("link"));
    return programName(directory_.file("link"));
  }

  const kiv_test::TemporaryDirectory directory_;
};

TEST_F(OtlpProgramName, HasNoMarkOfAReplacedFile) {
  EXPECT_EQ(nameOfLinkTo("/does/not/exist/mixer (deleted)"), "mixer");
}

TEST_F(OtlpProgramName, MayEndLikeTheMark) {
  const std::string path = directory_.file("mixer (deleted)");
  std::ofstream(path).put('x');
  EXPECT_EQ(nameOfLinkTo(path), "mixer (deleted)");
}

TEST_F(OtlpProgramName, IsThatOfTheProcessIfThereIsNoLink) {
  EXPECT_EQ(programName(directory_.file("missing")), "otlp_test");
}

}  // namespace
}  // namespace TAMSA::otlp
