// Where requests go, by the rules for OpenTelemetry's endpoints.
#include <gtest/gtest.h>

#include "Endpoint.h"

namespace TAMSA::otlp {
namespace {

TEST(EndpointOfAllSignals, GetsThePathOfLogs) {
  EXPECT_EQ(urlBelow("http://collector:4318"), "http://collector:4318/v1/logs");
  EXPECT_EQ(urlBelow("http://collector:4318/"), "http://collector:4318/v1/logs");
}

TEST(EndpointOfAllSignals, KeepsItsOwnPathBeforeIt) {
  EXPECT_EQ(urlBelow("https://host/mine"), "https://host/mine/v1/logs");
  EXPECT_EQ(urlBelow("https://host/mine/"), "https://host/mine/v1/logs");
}

TEST(EndpointOfLogs, IsUsedAsItStands) {
  EXPECT_EQ(urlForLogs("http://host:1/somewhere/else?a=b"), "http://host:1/somewhere/else?a=b");
}

TEST(EndpointOfLogs, HasTheRootPathIfItHasNone) {
  EXPECT_EQ(urlForLogs("http://host:1"), "http://host:1/");
}

TEST(Endpoint, IsAnHttpUrl) {
  for (const char* url : {"collector:4318", "file:///etc/passwd", "ftp://host/", "host", "http://",
                          "http:// host", "http://host:99999"}) {
    EXPECT_EQ(urlBelow(url), std::nullopt) << url;
    EXPECT_EQ(urlForLogs(url), std::nullopt) << url;
  }
}

TEST(Endpoint, MayBeWrittenInCapitals) {
  EXPECT_EQ(urlBelow("HTTP://host"), "http://host/v1/logs");
}

TEST(Endpoint, IsNamedWithoutWhatMayBeSecret) {
  EXPECT_EQ(withoutSecrets("https://user:password@host:1/path?token=secret#more"),
            "https://host:1/path");
}

}  // namespace
}  // namespace TAMSA::otlp
